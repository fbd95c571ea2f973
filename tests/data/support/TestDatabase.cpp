#include "TestDatabase.h"

#include "DbError.h"

#include <QFile>
#include <QHash>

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

QString templatePath(const QString &name, const TestDatabase::Setup &setup) {
    Templates &t = templates();
    const auto it = t.paths.constFind(name);
    if (it != t.paths.cend())
        return *it;
    const QString path = t.dir.filePath(name + QStringLiteral(".fdb"));
    QFile::remove(path); // a template whose setup failed earlier
    {
        db::Connection connection;
        connection.create(db::ConnectionSettings{path, QStringLiteral("SYSDBA"), {}, 5});
        if (setup)
            setup(connection);
    } // detached, so the file is complete and free to copy
    t.paths.insert(name, path);
    return path;
}

} // namespace

TestDatabase::TestDatabase(const QString &templateName, const Setup &setup) {
    EXPECT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("test.fdb"));
    const QString source = templatePath(templateName, setup);
    if (!QFile::copy(source, path_))
        throw db::DbError(db::DbErrorKind::Other,
                          QStringLiteral("テンプレート %1 を複製できません。").arg(source));
    // The copy must be writable even when the template was made read-only somewhere.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

db::ConnectionSettings TestDatabase::settings(int lockTimeoutSeconds) const {
    return db::ConnectionSettings{path_, QStringLiteral("SYSDBA"), {}, lockTimeoutSeconds};
}

void TestDatabase::open(db::Connection &connection, int lockTimeoutSeconds) const {
    connection.open(settings(lockTimeoutSeconds));
}

} // namespace vornex::test
