// What the program's user of an office server may not do, tried against the private server set up
// as the office set-up leaves one (the databases belong to their owner, the program's user has
// the rights the set-up grants, the server opens databases in one folder only). Its password is
// on every PC: whoever has it must not be able to create or remove databases, change the schema or
// anyone's rights, or make the server write a file. The program's own work under these rights is
// what the other server cases run.
#include "Backup.h"
#include "Connection.h"
#include "DbError.h"
#include "Statement.h"
#include "TestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vornex;
using namespace vornex::test;

namespace {

Value single(db::Connection &c, const QString &sql) {
    return db::Statement(c, sql).singleValue();
}

QByteArray digest(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A file the server's account may write, as security3.fdb or the database itself are.
QString writableFile(const QString &folder, const QString &name) {
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious content\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0666);
    return path;
}

// The schema and the rights as the owner sees them: every object, column and privilege.
QStringList schemaOf(const ServerDatabase &db) {
    db::Connection owner;
    owner.open(db.ownerSettings());
    QStringList lines;
    for (const QString &sql :
         {QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) FROM "
                         "RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG = 0"),
          QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES"),
          QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES"),
          QStringLiteral("SELECT TRIM(RDB$USER) || ' ' || TRIM(RDB$PRIVILEGE) || ' ' || "
                         "TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES")}) {
        const DataSet rows = db::Statement(owner, sql).open();
        for (int r = 0; r < rows.rowCount(); ++r)
            lines << rows.value(r, 0).toString();
    }
    lines.sort();
    return lines;
}

} // namespace

// CREATE DATABASE in the office folder and outside it, and DROP DATABASE, as the program's user:
// refused, no file made, none removed. Outside the folder even the owner is refused (the server
// opens databases in the folder only); in it the owner creates.
TEST_F(ServerTest, TheProgramsUserNeitherCreatesNorDropsADatabase) {
    ServerDatabase db;
    QTemporaryDir outside; // under /tmp, outside the server's folder
    ASSERT_FALSE(outside.path().startsWith(TestServer::folder()));
    const struct {
        const char *name;
        QString path;
        bool asOwner;
        const char *refusal;
    } cases[] = {
        {"program's user, office folder", QDir(db.folder()).filePath(QStringLiteral("new.fdb")),
         false, "no permission for CREATE access"},
        {"program's user, outside", QDir(outside.path()).filePath(QStringLiteral("new.fdb")), false,
         ""},
        {"owner, outside", QDir(outside.path()).filePath(QStringLiteral("owner.fdb")), true,
         "not allowed by server configuration"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const db::ConnectionSettings settings =
            c.asOwner ? TestServer::ownerSettings(TestServer::byName(), c.path)
                      : TestServer::settings(TestServer::byName(), c.path);
        db::Connection connection;
        try {
            connection.create(settings);
            ADD_FAILURE() << "created " << c.path.toStdString();
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(c.refusal))) << masked(e.text());
        }
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
    {
        db::Connection owner;
        owner.create(TestServer::ownerSettings(
            TestServer::byName(), QDir(db.folder()).filePath(QStringLiteral("owners.fdb"))));
        EXPECT_TRUE(owner.isConnected());
    }

    db::Connection pc;
    db.open(pc);
    pc.executeImmediate(
        QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('01', '本社')"));
    pc.close();
    // DROP DATABASE is no SQL statement but a call of the client library: isql makes it.
    const db::ConnectionSettings settings = db.settings();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    ASSERT_TRUE(isql.waitForStarted(-1));
    isql.write(QStringLiteral("CONNECT '%1' USER '%2' PASSWORD '%3';\nDROP DATABASE;\n")
                   .arg(settings.database, settings.user, settings.password)
                   .toUtf8());
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(-1));
    const QString said = QString::fromUtf8(isql.readAll());
    EXPECT_TRUE(said.contains(QStringLiteral("no permission for DROP access"))) << masked(said);
    ASSERT_TRUE(QFileInfo::exists(db.path()));
    db.open(pc);
    EXPECT_EQ(single(pc, QStringLiteral("SELECT COUNT(*) FROM M20")).toInt(), 1);
}

// ALTER, DROP and CREATE of the schema's objects, and granting or revoking rights, as the
// program's user: each refused, the schema and every right as they were.
TEST_F(ServerTest, TheProgramsUserChangesNeitherTheSchemaNorAnyRight) {
    ServerDatabase db;
    const QStringList before = schemaOf(db);
    ASSERT_FALSE(before.isEmpty());
    db::Connection owner;
    owner.open(db.ownerSettings());
    const QString ownersAttachment =
        single(owner, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toString();

    db::Connection pc;
    db.open(pc);
    for (const char *sql : {
             "ALTER TABLE M10 ADD M10_TEST INTEGER",
             "ALTER TABLE M10 DROP M10_NAME",
             "DROP TABLE M20",
             "CREATE TABLE X1 (A INTEGER)",
             "RECREATE TABLE M20 (A INTEGER)",
             "DROP VIEW M10V",
             "CREATE VIEW X2 AS SELECT * FROM M10",
             "DROP PROCEDURE INCICD",
             "CREATE PROCEDURE X3 AS BEGIN END",
             "CREATE INDEX X4 ON M10 (M10_NAME)",
             "CREATE TRIGGER X5 FOR M10 BEFORE INSERT AS BEGIN END",
             "CREATE GENERATOR X6",
             "GRANT SELECT ON M10 TO USER VXNOBODY",
             "GRANT ALL ON M20 TO PUBLIC",
             "GRANT EXECUTE ON PROCEDURE INCICD TO USER VXNOBODY",
             "REVOKE SELECT ON M10 FROM USER VXTEST_OWNER",
             "ALTER DATABASE BEGIN BACKUP",
             "CREATE USER VXNOBODY PASSWORD 'nobody1'",
         }) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(pc.executeImmediate(QString::fromLatin1(sql)), db::DbError);
    }
    // Nor does it end another user's attachment.
    db::Statement kill(pc, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                                          ":ID"));
    kill.setParam(QStringLiteral("ID"), ownersAttachment.toLongLong());
    EXPECT_THROW(kill.execute(), db::DbError);
    EXPECT_TRUE(owner.ping());
    owner.close();
    pc.close();
    EXPECT_EQ(schemaOf(db), before);
}

// A backup through the service manager, logical or physical, is the server writing a file: as
// the program's user it is refused whatever the target (a file of the database's folder, a path
// outside it, the server's own security database), and no file is written or changed; nor does
// a logical restore create a database, nor a physical one write over a file. The owner's backup
// works.
TEST_F(ServerTest, TheProgramsUserMakesTheServerWriteNoFile) {
    ServerDatabase db;
    const QString victim = writableFile(db.folder(), QStringLiteral("victim.txt"));
    QTemporaryDir outside;
    ::chmod(QFile::encodeName(outside.path()).constData(), 0777);
    const QString security = QFileInfo(qEnvironmentVariable("VORNEX_TEST_SERVER_CONFIG")).path() +
                             QStringLiteral("/security3.fdb");
    ASSERT_TRUE(QFileInfo::exists(security));
    ASSERT_EQ(CheckBackupFile(security, 1), QString());
    const QByteArray victimBefore = digest(victim);

    for (const QString &target : {victim, QDir(outside.path()).filePath(QStringLiteral("x.fbk")),
                                  security, QDir(db.folder()).filePath(QStringLiteral("y.fbk"))}) {
        SCOPED_TRACE(target.toStdString());
        try {
            gbakBackup(db.settings(), target);
            ADD_FAILURE() << "the logical backup ran";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("SYSDBA or owner"))) << masked(e.text());
        }
    }
    EXPECT_EQ(digest(victim), victimBefore);
    EXPECT_FALSE(QFileInfo::exists(QDir(outside.path()).filePath(QStringLiteral("x.fbk"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(db.folder()).filePath(QStringLiteral("y.fbk"))));
    EXPECT_EQ(CheckBackupFile(security, 1), QString());

    // The owner's copy, and a restore of it by the program's user: no database is made.
    const QString copy = QDir(db.folder()).filePath(QStringLiteral("owner.fbk"));
    gbakBackup(db.ownerSettings(), copy);
    EXPECT_GT(QFileInfo(copy).size(), 0);
    db::ConnectionSettings restored = db.settings();
    restored.database = TestServer::byName() + QLatin1Char(':') +
                        QDir(db.folder()).filePath(QStringLiteral("restored.fdb"));
    EXPECT_THROW(gbakRestore(restored, copy), db::DbError);
    EXPECT_FALSE(QFileInfo::exists(QDir(db.folder()).filePath(QStringLiteral("restored.fdb"))));

    // A physical restore over an existing file (the server's security database, a file of the
    // folder, the live database) is refused and changes none of them.
    const QString physical = QDir(db.folder()).filePath(QStringLiteral("owner.nbk"));
    nbackupDatabase(db.ownerSettings(), physical);
    const QByteArray databaseBefore = digest(db.path());
    for (const QString &target : {security, victim, db.path()}) {
        SCOPED_TRACE(target.toStdString());
        db::ConnectionSettings over = db.settings();
        over.database = TestServer::byName() + QLatin1Char(':') + target;
        EXPECT_THROW(nrestoreDatabase(over, physical), db::DbError);
    }
    EXPECT_EQ(digest(victim), victimBefore);
    EXPECT_EQ(digest(db.path()), databaseBefore);
    EXPECT_EQ(CheckBackupFile(security, 1), QString());

    // The physical backup last: refused, the file untouched. Firebird 3.0's server then no longer
    // accepts connections (the refusal closes its listening socket), which is why the program
    // never asks for one as the program's user; the harness starts the server again.
    EXPECT_THROW(nbackupDatabase(db.settings(), victim), db::DbError);
    EXPECT_EQ(digest(victim), victimBefore);
    EXPECT_EQ(CheckBackupFile(security, 1), QString());
    const QString restart = qEnvironmentVariable("VORNEX_TEST_SERVER_RESTART");
    ASSERT_FALSE(restart.isEmpty());
    ASSERT_EQ(QProcess::execute(restart, {}), 0);
    db::Connection pc;
    EXPECT_NO_THROW(db.open(pc));
}

// The program's user holds exactly the rights the program needs on every object of the schema:
// reading and writing the rows of every table and view, running every procedure; none it could
// hand on.
TEST_F(ServerTest, TheProgramsUserHoldsItsRightsOnEveryObjectAndNoMore) {
    ServerDatabase db;
    db::Connection owner;
    owner.open(db.ownerSettings());
    const QString user = TestServer::programUser();
    EXPECT_EQ(single(owner, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS r WHERE "
                                           "r.RDB$SYSTEM_FLAG = 0 AND (SELECT COUNT(DISTINCT "
                                           "p.RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES p WHERE "
                                           "p.RDB$USER = '%1' AND p.RDB$RELATION_NAME = "
                                           "r.RDB$RELATION_NAME AND p.RDB$PRIVILEGE IN ('S', 'I', "
                                           "'U', 'D')) <> 4")
                                .arg(user))
                  .toInt(),
              0);
    EXPECT_EQ(single(owner, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES r WHERE "
                                           "COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS "
                                           "(SELECT 1 FROM RDB$USER_PRIVILEGES p WHERE p.RDB$USER "
                                           "= '%1' AND p.RDB$RELATION_NAME = r.RDB$PROCEDURE_NAME "
                                           "AND p.RDB$PRIVILEGE = 'X')")
                                .arg(user))
                  .toInt(),
              0);
    EXPECT_EQ(single(owner, QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE "
                                           "RDB$USER = '%1' AND (RDB$GRANT_OPTION = 1 OR "
                                           "RDB$PRIVILEGE NOT IN ('S', 'I', 'U', 'D', 'X', 'G'))")
                                .arg(user))
                  .toInt(),
              0);
    EXPECT_GT(single(owner, QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE "
                                           "RDB$USER = '%1'")
                                .arg(user))
                  .toInt(),
              50);
}
