// A database server that goes away in the middle of a save and comes back: the clerk is told
// that the connection was lost and nothing was saved, the half-done save leaves nothing behind,
// and once the server is back the program saves again without being restarted.
//
// The server of run-server-tests.sh must outlive the run, so this case starts a server of its
// own: the same private installation (engine, security database with the run's SYSDBA
// password) on another port, stopped and started by the case.

#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "HostileSupport.h"
#include "IniFile.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornex::test {
namespace {

using db::DbErrorKind;

// A port nobody listens on now.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool answers(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// A Firebird server of the case's own on 127.0.0.1: a root folder that links the run's engine
// files, with its own copy of the security database, configuration, lock and temporary folders.
class OwnServer {
public:
    OwnServer() {
        const QDir runRoot =
            QFileInfo(qEnvironmentVariable("VORNEX_TEST_SERVER_CONFIG")).absoluteDir();
        const QDir root(dir_.path());
        root.mkpath(QStringLiteral("fb/intl"));
        root.mkpath(QStringLiteral("lock"));
        root.mkpath(QStringLiteral("tmp"));
        const QDir fb(root.filePath(QStringLiteral("fb")));
        for (const QString &name :
             {QStringLiteral("plugins"), QStringLiteral("lib"), QStringLiteral("UDF"),
              QStringLiteral("firebird.msg"), QStringLiteral("plugins.conf")}) {
            if (QFileInfo::exists(runRoot.filePath(name)))
                QFile::link(QFileInfo(runRoot.filePath(name)).canonicalFilePath(),
                            fb.filePath(name));
        }
        // The engine refuses its character-set module through a link.
        for (const QFileInfo &file :
             QDir(runRoot.filePath(QStringLiteral("intl"))).entryInfoList(QDir::Files))
            QFile::copy(file.canonicalFilePath(),
                        fb.filePath(QStringLiteral("intl/")) + file.fileName());
        const QString security = fb.filePath(QStringLiteral("security3.fdb"));
        QFile::copy(runRoot.filePath(QStringLiteral("security3.fdb")), security);
        QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
        writeText(fb.filePath(QStringLiteral("databases.conf")),
                  QStringLiteral("security.db = %1\n{\n  RemoteAccess = false\n}\n").arg(security));
        QFile base(runRoot.filePath(QStringLiteral("firebird.conf")));
        base.open(QIODevice::ReadOnly);
        QString config;
        for (const QString &line : QString::fromUtf8(base.readAll()).split(u'\n')) {
            const QString key = line.section(u'=', 0, 0).trimmed();
            if (key != QLatin1String("RemoteServicePort") &&
                key != QLatin1String("RemoteBindAddress") &&
                key != QLatin1String("SecurityDatabase"))
                config += line + u'\n';
        }
        port_ = freePort();
        config += QStringLiteral("\nRemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                                 "SecurityDatabase = %2\n")
                      .arg(port_)
                      .arg(security);
        writeText(fb.filePath(QStringLiteral("firebird.conf")), config);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), fb.path());
        env.insert(QStringLiteral("FIREBIRD_LOCK"), root.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("FIREBIRD_TMP"), root.filePath(QStringLiteral("tmp")));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~OwnServer() { stop(); }

    // Starts the server and waits until its port answers.
    bool start() {
        process_.start(QStringLiteral("/usr/sbin/firebird"), {});
        if (!process_.waitForStarted(10000))
            return false;
        for (int i = 0; i < 300; ++i) {
            if (answers(port_))
                return true;
            if (process_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    // Stops the server as its service is stopped (SIGTERM) and waits until it has gone.
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(15000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QString address() const { return QStringLiteral("127.0.0.1/%1").arg(port_); }
    QString log() { return QString::fromUtf8(process_.readAll()); }

private:
    static void writeText(const QString &path, const QString &text) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
    }

    QTemporaryDir dir_;
    int port_ = 0;
    QProcess process_;
};

const QDate kDay(2026, 11, 20);

TEST_F(ServerTest, AServerThatGoesAwayMidSaveLosesNothingAndTheProgramSavesOnceItIsBack) {
    OwnServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ServerDatabase database;
    QTemporaryDir program;
    setProgramDir(program.path());
    writeProgramIni(QDir(program.path()).filePath(QStringLiteral("vornex.ini")),
                    database.connectionString(server.address()));
    {
        db::Connection c;
        database.open(c, 5, server.address());
        db::Statement(c, QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME, M10_SIME) VALUES "
                                        "('0001', '得意先', 31)"))
            .execute();
    }
    TDMOptions options;
    options.programDir = program.path();
    options.lockTimeoutSeconds = 2;
    options.executableName = QStringLiteral("vornex_test");
    TDM dm(std::move(options));
    ScopedDM installed(dm);
    ASSERT_TRUE(dm.FDConnection1.isConnected()) << dm.ConnectFailure.toStdString();

    QMap<int, int> committed;
    const Saved first = SaveReport(kDay, 5);
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    committed[int(first.number)] = 5;

    // The server stops after the report's header was written, before its lines.
    const Saved cut = SaveReport(kDay, 5, [&server] { server.stop(); });
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.kind, DbErrorKind::ConnectionLost) << cut.message.toStdString();
    EXPECT_EQ(cut.message, db::DbError::clerkMessage(DbErrorKind::ConnectionLost));

    // Tried again while the server is still away: the same message, no crash, no hang.
    const Saved whileAway = SaveReport(kDay, 5);
    EXPECT_FALSE(whileAway.ok);
    EXPECT_EQ(whileAway.kind, DbErrorKind::ConnectionLost) << whileAway.message.toStdString();
    EXPECT_EQ(whileAway.message, db::DbError::clerkMessage(DbErrorKind::ConnectionLost));

    // The server is back: the same data module saves again, without a restart.
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const Saved back = SaveReport(kDay, 5);
    ASSERT_TRUE(back.ok) << back.message.toStdString();
    committed[int(back.number)] = 5;
    EXPECT_TRUE(dm.FDConnection1.isConnected());

    // Nothing of the cut save: no header without its lines; everything committed is there.
    EXPECT_EQ(StoredReports(dm.FDConnection1), committed);
    dm.FDConnection1.close();
    db::Connection fresh;
    database.open(fresh, 5, server.address());
    EXPECT_EQ(StoredReports(fresh), committed);
    fresh.close();
    server.stop();
    setProgramDir(QString());
}

} // namespace
} // namespace vornex::test
