// Attaching to a Firebird server on 127.0.0.1: a new database with the program's schema, both
// spellings of a server connection string, refused attachments, an attachment killed by the
// administrator.
#include "Connection.h"
#include "ConnectionCheck.h"
#include "DbError.h"
#include "Statement.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace vornex;
using namespace vornex::db;
using namespace vornex::test;

namespace {

Value single(Connection &c, const QString &sql) {
    Statement s(c, sql);
    return s.singleValue();
}

} // namespace

TEST_F(ServerTest, CreatesADatabaseWithTheProgramsSchemaOnTheServer) {
    QTemporaryDir dir(QDir(TestServer::folder()).filePath(QStringLiteral("create-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vornex.fdb"));
    // The owner creates the database, as on an office server.
    const ConnectionSettings settings = TestServer::ownerSettings(TestServer::byName(), path);

    Connection c;
    c.create(settings);
    EXPECT_FALSE(c.isEmbedded());
    EXPECT_TRUE(QFileInfo::exists(path)); // the server made it where the string says
    buildSchema(c);

    EXPECT_EQ(c.defaultCharacterSet(), QStringLiteral("SJIS_0208"));
    EXPECT_EQ(single(c, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 4096);
    EXPECT_EQ(single(c, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE "
                                       "RDB$PROCEDURE_NAME IN ('INCICD', 'SEIKYUMEISAI')"))
                  .toInt(),
              2);
    // The views and the counter procedure work through the server.
    EXPECT_EQ(single(c, QStringLiteral("SELECT COUNT(*) FROM T11T20V")).toInt(), 0);
    EXPECT_EQ(single(c, QStringLiteral("SELECT ICD FROM INCICD('07')")).toInt(), 1);
    c.close();

    // A second create of the same file is refused and leaves the database alone.
    try {
        Connection again;
        again.create(settings);
        FAIL() << "creating over an existing database must fail";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionFailed) << masked(e.text());
    }
    c.open(settings);
    EXPECT_EQ(single(c, QStringLiteral("SELECT ICD FROM INCICD('07')")).toInt(), 2);
}

// "localhost:/path" and "127.0.0.1/3050:/path" (or the harness's own port) reach the same server.
class ServerSpelling : public ServerTest, public ::testing::WithParamInterface<bool> {
protected:
    QString server() const { return GetParam() ? TestServer::byAddress() : TestServer::byName(); }
};

TEST_P(ServerSpelling, AttachesOverTcp) {
    ServerDatabase db;
    Connection c;
    db.open(c, 5, server());
    EXPECT_TRUE(c.isConnected());
    EXPECT_FALSE(c.isEmbedded());
    EXPECT_EQ(c.database(), server() + QLatin1Char(':') + db.path());
    EXPECT_TRUE(c.database().startsWith(GetParam() ? QStringLiteral("127.0.0.1/")
                                                   : QStringLiteral("localhost")));

    Statement attachment(c, QStringLiteral("SELECT MON$REMOTE_PROTOCOL, MON$REMOTE_ADDRESS "
                                           "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                                           "CURRENT_CONNECTION"));
    const DataSet row = attachment.open();
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 0).toString().trimmed(), QStringLiteral("TCPv4"));
    EXPECT_TRUE(row.value(0, 1).toString().startsWith(QStringLiteral("127.0.0.1/")));
    EXPECT_EQ(c.defaultCharacterSet(), QStringLiteral("SJIS_0208"));
    EXPECT_TRUE(c.ping());
}

INSTANTIATE_TEST_SUITE_P(Server, ServerSpelling, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "ByAddressAndPort" : "ByHostName";
                         });

// Attachments the server refuses: classified ConnectionFailed with Firebird's code kept, and
// neither the password tried nor the right one in any text a clerk or a log could see.
TEST_F(ServerTest, RefusedAttachmentsAreClassifiedAndNameNoPassword) {
    const QString wrongPassword =
        QStringLiteral("Wr0ng%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const struct {
        const char *name;
        std::function<void(ConnectionSettings &)> change;
        std::intptr_t code;
    } cases[] = {
        {"wrong password", [&](ConnectionSettings &s) { s.password = wrongPassword; },
         335544472 /* isc_login */},
        {"unknown user", [](ConnectionSettings &s) { s.user = QStringLiteral("NOBODY"); },
         335544472 /* isc_login */},
        {"no such database",
         [](ConnectionSettings &s) { s.database += QStringLiteral(".missing"); },
         335544344 /* isc_io_error */},
    };
    ServerDatabase db;
    const QString password = db.settings().password;
    ASSERT_FALSE(password.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSettings settings = db.settings();
        c.change(settings);
        Connection connection;
        try {
            connection.open(settings);
            ADD_FAILURE() << "the server must refuse the attachment";
        } catch (const DbError &e) {
            EXPECT_EQ(e.kind(), DbErrorKind::ConnectionFailed) << masked(e.text());
            EXPECT_TRUE(e.hasGdsCode(c.code)) << masked(e.text());
            for (const QString &text : {e.message(), e.text(), QString::fromUtf8(e.what())}) {
                EXPECT_FALSE(text.contains(password)) << masked(text);
                EXPECT_FALSE(text.contains(wrongPassword)) << masked(text);
            }
        }
        EXPECT_FALSE(connection.isConnected());
    }
}

// A server switched to unencrypted traffic (WireCrypt = Disabled), as a careless change or an
// impostor on the network would offer: the program refuses to attach, and the connection check
// says why. The server is restarted with its configuration as before.
TEST_F(ServerTest, AnUnencryptedServerIsRefused) {
    const QString restart = qEnvironmentVariable("VORNEX_TEST_SERVER_RESTART");
    const QString configPath = qEnvironmentVariable("VORNEX_TEST_SERVER_CONFIG");
    ASSERT_FALSE(restart.isEmpty() || configPath.isEmpty()) << "run-server-tests.sh gives both";
    ServerDatabase db;
    QFile config(configPath);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray original = config.readAll();
    config.close();
    const auto restartWith = [&](const QByteArray &text) {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        ASSERT_EQ(QProcess::execute(QStringLiteral("bash"), {restart}), 0);
    };
    restartWith(original + "\nWireCrypt = Disabled\n");

    Connection connection;
    try {
        connection.open(db.settings());
        ADD_FAILURE() << "an unencrypted server must be refused";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionFailed) << masked(e.text());
    }
    EXPECT_FALSE(connection.isConnected());
    const ConnectionCheck check = checkConnection(db.settings());
    EXPECT_EQ(int(check.problem), int(ConnectionProblem::EncryptionRefused))
        << masked(check.detail);

    restartWith(original);
    connection.open(db.settings());
    EXPECT_TRUE(connection.isConnected());
}

// The administrator ends a clerk's attachment (DELETE FROM MON$ATTACHMENTS), as a server
// shutdown or a broken network would: the clerk's next statement reports the lost connection,
// pending changes are gone, and the clerk can attach again.
class KilledAttachment : public ServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledAttachment, IsReportedAsConnectionLost) {
    const bool pendingChange = GetParam();
    ServerDatabase db;
    Connection clerk;
    Connection admin; // the server's administrator ends the clerk's attachment
    db.open(clerk);
    admin.open(db.adminSettings());
    const Value id = single(clerk, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));

    auto save = std::make_unique<TransactionGuard>(clerk.transaction());
    if (pendingChange)
        clerk.executeImmediate(
            QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME) VALUES ('0001', '消える')"));
    else
        save.reset(); // idle: no transaction at all

    Statement kill(admin, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                                         ":ID"));
    kill.setParam(QStringLiteral("ID"), id);
    EXPECT_EQ(kill.execute(), 1);

    try {
        single(clerk, QStringLiteral("SELECT COUNT(*) FROM M10"));
        FAIL() << "the killed attachment must not answer";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionLost) << masked(e.text());
        EXPECT_EQ(e.message(), DbError::clerkMessage(DbErrorKind::ConnectionLost));
    }
    EXPECT_FALSE(clerk.ping());
    save.reset(); // the rollback of a lost transaction does not throw
    EXPECT_EQ(single(admin, QStringLiteral("SELECT COUNT(*) FROM M10")).toInt(), 0);

    clerk.close();
    db.open(clerk);
    EXPECT_TRUE(clerk.ping());
    EXPECT_EQ(single(clerk, QStringLiteral("SELECT COUNT(*) FROM M10")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Server, KilledAttachment, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WithAPendingChange" : "WhileIdle";
                         });
