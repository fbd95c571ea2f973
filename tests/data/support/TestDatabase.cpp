#include "TestDatabase.h"

#include "DbError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

#include <gtest/gtest.h>

#include <memory>

namespace vornex::test {

namespace {

// Templates live for the whole process in one temporary folder.
struct Templates {
    QTemporaryDir dir;
    QHash<QString, QString> paths;
};

Templates &templates() {
    static Templates t;
    return t;
}

// Makes the template `path` afresh: a new database that `setup` fills.
void makeTemplate(const QString &path, const TestDatabase::Setup &setup) {
    QFile::remove(path); // a template whose setup failed earlier
    db::Connection connection;
    connection.create(db::ConnectionSettings{path, QStringLiteral("SYSDBA"), {}, 5, {}});
    if (setup)
        setup(connection);
} // detached, so the file is complete and free to copy

// The folder of the templates shared by the processes of a test run: VORNEX_TEST_TEMPLATE_DIR
// when the environment names one, else the build tree's; empty when there is none or the
// environment says "none" (each process then makes its own, as for the other templates).
QString sharedTemplateDir() {
    const QString dir = qEnvironmentVariable("VORNEX_TEST_TEMPLATE_DIR");
    if (dir == QStringLiteral("none"))
        return {};
#ifdef VORNEX_TEST_TEMPLATE_DIR
    if (dir.isEmpty())
        return QString::fromUtf8(VORNEX_TEST_TEMPLATE_DIR);
#endif
    return dir;
}

// The shared template of `name` and `key`, made by the first process that asks for it. The file
// appears under its name only once complete, so a process that finds it may copy it at once.
QString sharedTemplatePath(const QString &name, const TestDatabase::Setup &setup,
                           const QString &key) {
    const QString folder = sharedTemplateDir();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path =
        QDir(folder).filePath(name + QLatin1Char('-') + key + QStringLiteral(".fdb"));
    if (QFile::exists(path))
        return path;
    QLockFile lock(path + QStringLiteral(".lock"));
    // Making a template takes a while under the sanitizers: only a lock whose process has gone
    // is stale, never one that is merely old.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        return {};
    if (!QFile::exists(path)) {
        const QString part = path + QStringLiteral(".part");
        makeTemplate(part, setup);
        if (!QFile::rename(part, path))
            throw db::DbError(db::DbErrorKind::Other,
                              QStringLiteral("テンプレート %1 を作成できません。").arg(path));
    }
    return path;
}

QString templatePath(const QString &name, const TestDatabase::Setup &setup, const QString &key) {
    Templates &t = templates();
    const QString id = key.isEmpty() ? name : name + QLatin1Char('-') + key;
    const auto it = t.paths.constFind(id);
    if (it != t.paths.cend())
        return *it;
    QString path = key.isEmpty() ? QString() : sharedTemplatePath(name, setup, key);
    if (path.isEmpty()) {
        path = t.dir.filePath(name + QStringLiteral(".fdb"));
        makeTemplate(path, setup);
    }
    t.paths.insert(id, path);
    return path;
}

} // namespace

QString filesKey(const QStringList &files) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw db::DbError(db::DbErrorKind::Other,
                              QStringLiteral("%1 を読めません。").arg(name));
        hash.addData(QFileInfo(name).fileName().toUtf8());
        hash.addData(QByteArray(1, '\0'));
        hash.addData(file.readAll());
        hash.addData(QByteArray(1, '\0'));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

TestDatabase::TestDatabase(const QString &templateName, const Setup &setup,
                           const QString &sharedKey) {
    EXPECT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("test.fdb"));
    const QString source = templatePath(templateName, setup, sharedKey);
    if (!QFile::copy(source, path_))
        throw db::DbError(db::DbErrorKind::Other,
                          QStringLiteral("テンプレート %1 を複製できません。").arg(source));
    // The copy must be writable even when the template was made read-only somewhere.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

db::ConnectionSettings TestDatabase::settings(int lockTimeoutSeconds) const {
    return db::ConnectionSettings{path_, QStringLiteral("SYSDBA"), {}, lockTimeoutSeconds, {}};
}

void TestDatabase::open(db::Connection &connection, int lockTimeoutSeconds) const {
    connection.open(settings(lockTimeoutSeconds));
}

} // namespace vornex::test
