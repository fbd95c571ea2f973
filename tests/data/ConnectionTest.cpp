/*
 * Exercises connections and statements on real databases through the embedded engine: telling
 * server names from file paths, creating and opening a database, and the errors raised when a file
 * is missing, a connection is closed or an attachment is killed. Statements are bound to a
 * Connection object rather than to one attachment, so several tests close and reopen that object
 * and run the same statement again. Failures are told apart by the kind of the DbError, and where
 * a password could leak its texts are searched for it.
 */
#include "Connection.h"
#include "DbError.h"
#include "Statement.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace vornex;
using namespace vornex::db;
using vornex::test::TestDatabase;

TEST(ConnectionString, TellsServersFromLocalFiles) {
    const struct {
        const char *database;
        bool remote;
    } cases[] = {
        {"/srv/vornex/vornex.fdb", false},
        {"vornex.fdb", false},
        {"./data/x:y.fdb", false},
        {"C:\\data\\vornex.fdb", false},
        {"dbhost:/srv/vornex/vornex.fdb", true},
        {"dbhost:D:\\data\\x.fdb", true},
        {"dbhost/3051:/srv/x.fdb", true},
        {"127.0.0.1:vornex", true},
        {"inet://dbhost:3050//srv/x.fdb", true},
        {"[::1]:/srv/x.fdb", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRemoteDatabase(QString::fromUtf8(c.database)), c.remote) << c.database;
}

TEST(Connection, CreatesASjisDatabaseAndOpensItThroughTheEmbeddedEngine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("新規.fdb"));
    Connection c;
    EXPECT_FALSE(c.isConnected());
    c.create(ConnectionSettings{path, QStringLiteral("SYSDBA"), QStringLiteral("pw"), 5, {}});
    EXPECT_TRUE(c.isConnected());
    EXPECT_TRUE(c.isEmbedded());
    EXPECT_TRUE(QFileInfo::exists(path));

    // RDB$DATABASE and MON$DATABASE hold one row each and the join keeps only this attachment, so
    // exactly one row is expected. It shows the stored properties of the database beside those of
    // the connection.
    Statement info(
        c, QStringLiteral("SELECT D.RDB$CHARACTER_SET_NAME, M.MON$PAGE_SIZE, M.MON$SQL_DIALECT, "
                          "A.MON$REMOTE_PROTOCOL, A.MON$CHARACTER_SET_ID "
                          "FROM RDB$DATABASE D CROSS JOIN MON$DATABASE M "
                          "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    const DataSet row = info.open();
    ASSERT_EQ(row.rowCount(), 1);
    // Trimmed because the system table's name column is padded with blanks; defaultCharacterSet()
    // below is compared without trimming, so it must return the bare name.
    EXPECT_EQ(row.value(0, 0).toString().trimmed(), QStringLiteral("SJIS_0208"));
    EXPECT_EQ(row.value(0, 1).toInt(), 4096);
    EXPECT_EQ(row.value(0, 2).toInt(), 3);
    EXPECT_TRUE(row.value(0, 3).isNull()); // no network protocol: embedded
    // The attachment talks UTF8 although the database stores SJIS_0208 by default; the engine
    // converts between the two.
    EXPECT_EQ(row.value(0, 4).toInt(), 4); // UTF8
    EXPECT_EQ(c.defaultCharacterSet(), QStringLiteral("SJIS_0208"));

    c.close();
    EXPECT_FALSE(c.isConnected());
    c.close(); // twice is harmless

    // Creating over an existing file refuses and leaves the file alone.
    const qint64 size = QFileInfo(path).size();
    // Caught by hand instead of with EXPECT_THROW because the kind of the error is checked too.
    // FAIL() ends the test if nothing is thrown.
    try {
        c.create(ConnectionSettings{path, QStringLiteral("SYSDBA"), {}, 5, {}});
        FAIL() << "creating over an existing database must fail";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionFailed);
    }
    EXPECT_EQ(QFileInfo(path).size(), size);

    // The same object is usable again after the refused create. The empty password is accepted
    // although "pw" was given at creation, since the embedded engine does not check passwords.
    c.open(ConnectionSettings{path, QStringLiteral("SYSDBA"), {}, 5, {}});
    EXPECT_TRUE(c.isConnected());
    EXPECT_EQ(c.defaultCharacterSet(), QStringLiteral("SJIS_0208"));
}

TEST(Connection, AMissingDatabaseFailsWithoutRevealingThePassword) {
    QTemporaryDir dir;
    Connection c;
    const QString secret = QStringLiteral("Secret-Passw0rd");
    try {
        c.open(ConnectionSettings{
            dir.filePath(QStringLiteral("none.fdb")), QStringLiteral("SYSDBA"), secret, 5, {}});
        FAIL() << "opening a missing file must fail";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionFailed);
        // The error must still name the file, so that hiding the password does not cost the reader
        // the cause. All three texts an error offers are searched for the secret.
        EXPECT_TRUE(e.text().contains(QStringLiteral("none.fdb"))) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(secret));
        EXPECT_FALSE(e.message().contains(secret));
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(secret));
    }
    EXPECT_FALSE(c.isConnected());
}

TEST(Connection, TheEngineKeepsItsLockFilesInAFolderOfThisUser) {
    TestDatabase db;
    Connection c;
    db.open(c);
    // Called after the database was opened, it must answer the folder already in FIREBIRD_LOCK,
    // not a fresh one.
    const QString folder = prepareEmbeddedEngine();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), folder);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    // The octal mask 0022 covers the write bits of group and others: mode 0755 passes, while 0775
    // leaves 0020 and fails.
    EXPECT_EQ(st.st_mode & 0022, 0u);
    // The engine's lock table lives there once a database was opened.
    EXPECT_FALSE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(Connection, StatementsSurviveReconnectingAndFailCleanlyWithoutConnection) {
    TestDatabase db;
    // Held by pointer so that the connection can be destroyed below while the statement still
    // exists.
    auto c = std::make_unique<Connection>();
    db.open(*c);
    // The cast gives the parameter a type, which the engine could not derive from the bare name.
    // With N = 1 the result is 2.
    Statement s(*c, QStringLiteral("SELECT CAST(:N AS INTEGER) + 1 FROM RDB$DATABASE"));
    s.setParam(QStringLiteral("N"), 1);
    EXPECT_EQ(s.singleValue(), Value(2));
    c->close();
    try {
        s.singleValue();
        FAIL() << "a closed connection must raise";
    } catch (const DbError &e) {
        // A connection the program closed itself is reported as Other; ConnectionLost is kept for
        // an attachment that broke.
        EXPECT_EQ(e.kind(), DbErrorKind::Other);
    }
    db.open(*c);
    // N is not set again: the statement keeps its parameter values across the reconnect.
    EXPECT_EQ(s.singleValue(), Value(2)); // prepared again on the new attachment
    // Destroys the connection under the statement, which has to notice this and raise instead of
    // using the dead object.
    c.reset();
    EXPECT_THROW(s.singleValue(), DbError);
}

TEST(Connection, ALostAttachmentIsReportedAsSuch) {
    TestDatabase db;
    Connection clerk;
    Connection admin;
    db.open(clerk);
    db.open(admin);
    // Run once before the kill, so the later failure comes from the lost attachment and not from
    // the query.
    Statement read(clerk, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
    EXPECT_GT(read.singleValue().toInt(), 0);
    EXPECT_TRUE(clerk.ping());

    // What an administrator's kill (or a server shutdown) looks like to the clerk.
    admin.executeImmediate(QStringLiteral(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    try {
        read.singleValue();
        FAIL() << "a killed attachment must raise";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionLost) << e.text().toStdString();
        // The message is the fixed one for this kind, without the engine's own text, which stays
        // in text().
        EXPECT_EQ(e.message(), DbError::clerkMessage(DbErrorKind::ConnectionLost));
    }
    // ping() answers false on a dead attachment and does not throw. The object still has to be
    // closed before it is opened again.
    EXPECT_FALSE(clerk.ping());
    clerk.close(); // cleans up without raising
    db.open(clerk);
    EXPECT_GT(read.singleValue().toInt(), 0);
}
