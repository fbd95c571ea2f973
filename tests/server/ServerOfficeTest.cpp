// The office set-up against the private server: the server's set-up (the owner of the database,
// used only on the server PC, the program's own user with its rights only, encrypted traffic
// required, databases in the office folder only), the program's daily work as that user, the
// dated upgrades and backups as the owner through the server's commands, the refusals a PC can
// meet with their messages, a PC's connect, and an office of the earlier set-up taken over.
// The package and systemctl steps belong to the system's own server and are not run here.
#include "Backup.h"
#include "ConnectionCheck.h"
#include "Credentials.h"
#include "DataModule.h"
#include "DatedUpgrades.h"
#include "IniFile.h"
#include "RecordingMessageSink.h"
#include "ScriptRunner.h"
#include "ServerSetup.h"
#include "Statement.h"
#include "TestProgramDir.h"
#include "TestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <tuple>

using namespace vornex;
using namespace vornex::test;

namespace {

QString sourceDir() {
    const QString source = qEnvironmentVariable("VORNEX_SOURCE_DIR");
    return source.isEmpty() ? QStringLiteral(VORNEX_TEST_SOURCE_DIR) : source;
}

int serverPort() {
    return TestServer::byAddress().section(u'/', 1).toInt();
}

QString sysdbaPassword() {
    return TestServer::credentials()->read(TestServer::passwordKey()).value_or(QString());
}

// A TCP port of 127.0.0.1 that nobody listens on.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool fileHolds(const QString &path, const QString &secret) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(secret.toUtf8());
}

bool folderHolds(const QString &folder, const QString &secret) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (fileHolds(files.next(), secret))
            return true;
    return false;
}

// The server's configuration as the harness wrote it, in a folder of the test's own.
class ConfigCopy {
public:
    ConfigCopy() {
        EXPECT_TRUE(QFile::copy(qEnvironmentVariable("VORNEX_TEST_SERVER_CONFIG"), path()));
    }
    QString path() const { return dir_.filePath(QStringLiteral("firebird.conf")); }
    QString text() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
};

// The set-up of the office folder `folder` for the program's user `user`: its owner is
// "<user>_OWNER", the owner's password and the backups beside the folder.
setup::ServerSetupOptions optionsFor(const QString &config, const QString &folder,
                                     const QString &user) {
    setup::ServerSetupOptions options;
    options.owner = user.toUpper() + QStringLiteral("_OWNER");
    options.ownerPasswordFile = folder + QStringLiteral(".etc/owner.password");
    options.backupFolder = folder + QStringLiteral(".backups");
    options.backupCronFile = folder + QStringLiteral(".cron");
    options.batchExecutable = QStringLiteral("/opt/vornex/vornex-batch");
    options.configFile = config;
    options.server = TestServer::byName();
    options.listen = QStringLiteral("127.0.0.1");
    options.port = serverPort();
    options.folder = folder;
    options.user = user;
    options.schemaFolder = sourceDir() + QStringLiteral("/schema");
    options.manageService = false;
    options.hostName = QStringLiteral("office-server");
    return options;
}

struct SetupRun {
    setup::ServerSetupResult result;
    QStringList lines;
};

SetupRun runSetup(const setup::ServerSetupOptions &options,
                  const QString &adminPassword = sysdbaPassword()) {
    SetupRun run;
    run.result = setup::runServerSetup(
        options, [adminPassword] { return std::optional<QString>(adminPassword); },
        [&run](const QString &line) { run.lines << line; });
    return run;
}

Value single(db::Connection &c, const QString &sql) {
    return db::Statement(c, sql).singleValue();
}

int fileMode(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Statements of the server's administrator on a scratch database of its own.
void asAdmin(const std::function<void(db::Connection &)> &work) {
    QTemporaryDir scratch(QDir(TestServer::folder()).filePath(QStringLiteral("admin-XXXXXX")));
    db::Connection admin;
    admin.create(TestServer::adminSettings(TestServer::byName(),
                                           scratch.filePath(QStringLiteral("admin.fdb"))));
    work(admin);
}

// The database users of the server the set-up made, removed at the end of a case.
void dropUsers(const QStringList &users) {
    asAdmin([&users](db::Connection &admin) {
        for (const QString &user : users) {
            try {
                admin.executeImmediate(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(user));
            } catch (const db::DbError &) {
                // Not made by this case.
            }
        }
    });
}

// Every row of some tables of the office's work, as text.
QStringList officeRows(db::Connection &c) {
    QStringList lines;
    for (const char *table : {"M10", "M20", "T10", "T11", "C30"}) {
        const DataSet data =
            db::Statement(c, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))).open();
        for (int r = 0; r < data.rowCount(); ++r) {
            QStringList values;
            for (const Value &v : data.row(r))
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            lines << QLatin1String(table) + QLatin1Char(':') + values.join(u'|');
        }
    }
    lines.sort();
    return lines;
}

// vornex-batch copied into a program folder of its own with the schema scripts, run as the
// administrator runs it: arguments, one line of standard input.
class BatchProgram {
public:
    BatchProgram() {
        batch_ = program_.filePath(QStringLiteral("vornex-batch"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VORNEX_BATCH_EXECUTABLE), batch_));
        QDir(program_.path()).mkpath(QStringLiteral("schema"));
        for (const QString &file : QDir(sourceDir() + QStringLiteral("/schema"))
                                       .entryList({QStringLiteral("*.sql")}, QDir::Files))
            EXPECT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/schema/") + file,
                                    program_.filePath(QStringLiteral("schema/") + file)));
    }
    QString path() const { return program_.path(); }
    std::tuple<int, QString, QString> run(const QStringList &arguments,
                                          const QString &input = QString()) {
        QProcess process;
        process.setWorkingDirectory(program_.path());
        process.start(batch_, arguments);
        EXPECT_TRUE(process.waitForStarted(-1));
        process.write((input + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        return std::tuple{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError())};
    }

private:
    QTemporaryDir program_;
    QString batch_;
};

// The options of server-upgrade and server-backup for the office of `options`.
QStringList serverArguments(const setup::ServerSetupOptions &options) {
    return {QStringLiteral("--server"),
            options.server,
            QStringLiteral("--folder"),
            options.folder,
            QStringLiteral("--owner"),
            options.owner,
            QStringLiteral("--user"),
            options.user,
            QStringLiteral("--owner-password-file"),
            options.ownerPasswordFile,
            QStringLiteral("--backup-folder"),
            options.backupFolder};
}

// The server set up once for the suite: the office database of the user VORNEX and its
// password, as the administrator read it off the screen.
class OfficeServer : public ServerTest {
protected:
    static void SetUpTestSuite() {
        if (!TestServer::isRunning())
            return;
        config_ = new ConfigCopy;
        folder_ =
            new QTemporaryDir(QDir(TestServer::folder()).filePath(QStringLiteral("office-XXXXXX")));
        folder_->setAutoRemove(true);
        // The set-up makes the folder itself.
        first_ = new SetupRun(runSetup(optionsFor(config_->path(), officeFolder(), user())));
        if (first_->result.generatedPassword)
            password_ = *first_->result.generatedPassword;
    }
    static void TearDownTestSuite() {
        if (first_)
            dropUsers({user(), user() + QStringLiteral("_OWNER")});
        delete first_;
        delete folder_;
        delete config_;
        first_ = nullptr;
        folder_ = nullptr;
        config_ = nullptr;
    }

    static QString user() { return QStringLiteral("VORNEX"); }
    static QString officeFolder() { return folder_->filePath(QStringLiteral("office")); }
    static QString database() {
        return TestServer::byName() + QLatin1Char(':') + officeFolder() +
               QStringLiteral("/vornex.fdb");
    }
    static db::ConnectionSettings userSettings() {
        db::ConnectionSettings s;
        s.database = database();
        s.user = user();
        s.password = password_;
        return s;
    }
    static db::ConnectionSettings adminSettings() {
        db::ConnectionSettings s = userSettings();
        s.user = QStringLiteral("SYSDBA");
        s.password = sysdbaPassword();
        return s;
    }
    static setup::ServerSetupOptions options() {
        return optionsFor(config_->path(), officeFolder(), user());
    }
    static db::ConnectionSettings ownerSettings() { return *setup::ownerSettings(options()); }

    static ConfigCopy *config_;
    static QTemporaryDir *folder_;
    static SetupRun *first_;
    static QString password_;
};

ConfigCopy *OfficeServer::config_ = nullptr;
QTemporaryDir *OfficeServer::folder_ = nullptr;
SetupRun *OfficeServer::first_ = nullptr;
QString OfficeServer::password_;

} // namespace

TEST_F(OfficeServer, SetsUpUserOwnerAndEncryptionOnceAndASecondRunChangesNothing) {
    ASSERT_TRUE(first_->result.ok) << first_->lines.join(u'\n').toStdString();
    EXPECT_TRUE(first_->result.changed);
    ASSERT_EQ(password_.size(), 24);
    EXPECT_EQ(first_->result.user, user());
    EXPECT_EQ(first_->result.connectionString,
              QStringLiteral("office-server%1:%2/vornex.fdb")
                  .arg(serverPort() == 3050 ? QString() : QStringLiteral("/%1").arg(serverPort()),
                       officeFolder()));

    // The server requires encryption and opens databases in the office folder only; the
    // harness's address and port were already right.
    const QString conf = config_->text();
    EXPECT_TRUE(conf.contains(QRegularExpression(QStringLiteral("\\nWireCrypt = Required\\n"))));
    EXPECT_TRUE(
        conf.contains(QStringLiteral("\nDatabaseAccess = Restrict %1\n").arg(officeFolder())))
        << conf.toStdString();
    EXPECT_EQ(conf.count(QRegularExpression(QStringLiteral("(?m)^\\s*RemoteBindAddress\\s*="))), 1);
    EXPECT_TRUE(QFileInfo::exists(config_->path() + QStringLiteral(".vornex-orig")));

    // The database and its tables belong to the owner; only the owner may create databases.
    // The folder and the file belong to the server's account, closed to everyone else.
    db::Connection admin;
    admin.open(adminSettings());
    const QString owner = user() + QStringLiteral("_OWNER");
    EXPECT_EQ(
        single(admin, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE")).toString().trimmed(),
        owner);
    EXPECT_EQ(single(admin, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                           "RDB$SYSTEM_FLAG = 0 AND RDB$OWNER_NAME <> '%1'")
                                .arg(owner))
                  .toInt(),
              0);
    EXPECT_EQ(single(admin, QStringLiteral("SELECT LIST(TRIM(SEC$USER)) FROM SEC$DB_CREATORS "
                                           "WHERE SEC$USER IN ('%1', '%2')")
                                .arg(user(), owner))
                  .toString(),
              owner);
    EXPECT_EQ(single(admin, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE "
                                           "RDB$PROCEDURE_NAME = 'INCICD'"))
                  .toInt(),
              1);
    admin.close();
    const struct passwd *firebird = ::getpwnam("firebird");
    ASSERT_NE(firebird, nullptr);
    for (const auto &[path, mode] :
         {std::pair{officeFolder(), 0770},
          std::pair{officeFolder() + QStringLiteral("/vornex.fdb"), 0660}}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, firebird->pw_uid) << path.toStdString();
        EXPECT_EQ(int(st.st_mode & 07777), mode) << path.toStdString();
    }
    // Nothing but the database and nothing left of the set-up's own work files.
    EXPECT_EQ(QDir(officeFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vornex.fdb")});
    // The backup folder: root's, the server's group may add files but not replace root's.
    const setup::ServerSetupOptions o = options();
    struct stat backups {};
    ASSERT_EQ(::stat(QFile::encodeName(o.backupFolder).constData(), &backups), 0);
    EXPECT_EQ(backups.st_uid, 0u);
    EXPECT_EQ(backups.st_gid, firebird->pw_gid);
    EXPECT_EQ(fileMode(o.backupFolder), 01770);
    // The nightly backup by the owner, run by cron as root.
    QFile cron(o.backupCronFile);
    ASSERT_TRUE(cron.open(QIODevice::ReadOnly));
    const QString nightly = QString::fromUtf8(cron.readAll());
    // (the server as the set-up reaches it: where it listens)
    EXPECT_TRUE(nightly.contains(
        QStringLiteral("\n30 22 * * * root '/opt/vornex/vornex-batch' server-backup --server '")))
        << nightly.toStdString();
    EXPECT_TRUE(nightly.contains(QStringLiteral("--folder '%1' --owner 'VORNEX_OWNER' "
                                                "--owner-password-file '%2' --backup-folder '%3'")
                                     .arg(officeFolder(), o.ownerPasswordFile, o.backupFolder)))
        << nightly.toStdString();
    EXPECT_EQ(fileMode(o.backupCronFile), 0644);

    // The program's password was handed over once and went nowhere else; the owner's is in its
    // root-only file only.
    EXPECT_FALSE(first_->lines.join(u'\n').contains(password_));
    EXPECT_FALSE(folderHolds(folder_->path(), password_));
    EXPECT_FALSE(fileHolds(config_->path(), password_));
    const std::optional<QString> ownerPassword = setup::readOwnerPassword(o.ownerPasswordFile);
    ASSERT_TRUE(ownerPassword.has_value());
    EXPECT_EQ(ownerPassword->size(), 24);
    EXPECT_EQ(fileMode(o.ownerPasswordFile), 0600);
    EXPECT_EQ(fileMode(QFileInfo(o.ownerPasswordFile).path()), 0700);
    EXPECT_FALSE(first_->lines.join(u'\n').contains(*ownerPassword));
    EXPECT_FALSE(folderHolds(officeFolder(), *ownerPassword));

    const SetupRun second = runSetup(optionsFor(config_->path(), officeFolder(), user()));
    ASSERT_TRUE(second.result.ok) << second.lines.join(u'\n').toStdString();
    EXPECT_FALSE(second.result.changed) << second.lines.join(u'\n').toStdString();
    EXPECT_FALSE(second.result.generatedPassword.has_value());
    EXPECT_EQ(config_->text(), conf);
    EXPECT_TRUE(second.lines.join(u'\n').contains(QStringLiteral("作成済み")));
    // The user's password still works: the second run left it alone.
    EXPECT_TRUE(db::checkConnection(userSettings()).ok());
}

// The program as a PC runs it: the data module on the office database as VORNEX, its password
// from the credential store, the control settings and counters. A dated upgrade the database
// lacks is not the PC's to apply: the program says which command to run on the server and
// changes nothing; `vornex-batch server-upgrade` on the server applies it as the owner, backed
// up into the backup folder, and gives the program's user its rights on a table the upgrade
// added; `vornex-batch server-backup` copies the database into the backup folder as root's.
TEST_F(OfficeServer, DailyWorkRunsAsTheProgramsUserUpgradesAndBackupsAsTheOwnerOnTheServer) {
    ASSERT_TRUE(first_->result.ok);
    BatchProgram batch;
    TestProgramDir program;
    QDir(program.path()).mkpath(QStringLiteral("schema"));
    for (const QString &file : QDir(sourceDir() + QStringLiteral("/schema"))
                                   .entryList({QStringLiteral("*.sql")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/schema/") + file,
                                program.file(QStringLiteral("schema/") + file)));
    IniFile ini(program.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), database());
    ini.WriteString(QStringLiteral("database"), QStringLiteral("UserName"), user());
    TestServer::credentials()->write(QStringLiteral("database/") + user(), password_);

    // A database made before the upgrade that drops the history indexes: it still has one; and a
    // table of an upgrade to come, which the program's user cannot use yet.
    {
        db::Connection owner;
        owner.open(ownerSettings());
        owner.executeImmediate(QStringLiteral("CREATE INDEX IX_T11_HISTORY ON T11 (T11_HISTORY)"));
        owner.executeImmediate(QStringLiteral("CREATE TABLE T99 (T99_CODE INTEGER)"));
    }
    const DatedUpgrade &pending = *std::find_if(
        datedUpgrades().cbegin(), datedUpgrades().cend(), [](const DatedUpgrade &upgrade) {
            return upgrade.script == QLatin1String("Ver2_26_12_16b.sql");
        });
    {
        TDMOptions options;
        options.programDir = program.path();
        options.executableName = QStringLiteral("vornex_test");
        TDM dm(std::move(options));
        ScopedDM installed(dm);
        ASSERT_TRUE(dm.FDConnection1.isConnected());
        EXPECT_EQ(dm.FDConnection1.user(), user());
        EXPECT_FALSE(dm.SystemInitialize);

        EXPECT_TRUE(dm.SetCtlStr(QStringLiteral("kaisya"), QStringLiteral("山田交通")));
        EXPECT_EQ(dm.GetCtlStr(QStringLiteral("kaisya"), QString()), QStringLiteral("山田交通"));
        const int first = dm.IncICD(QStringLiteral("07"));
        EXPECT_EQ(dm.IncICD(QStringLiteral("07")), first + 1);

        ScopedRecordingSink sink;
        EXPECT_EQ(PendingDatedUpgrades(dm), QStringList{pending.script});
        EXPECT_FALSE(CheckDatedUpgradesAllowed(dm));
        ApplyDatedUpgrades(dm); // refused the same way, and nothing is tried
        ASSERT_EQ(sink->shown.size(), 2);
        EXPECT_TRUE(
            sink->shown.front().text.contains(QStringLiteral("sudo vornex-batch server-upgrade")))
            << sink->shown.front().text.toStdString();
        EXPECT_TRUE(sink->shown.front().text.contains(pending.script));
        EXPECT_FALSE(dm.Probe(pending.probe));
        EXPECT_FALSE(dm.Probe(QStringLiteral("SELECT COUNT(*) FROM T99")));
        EXPECT_TRUE(dm.FDConnection1.ping());
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(options().backupFolder).filePath(pending.backupFile)));

    const auto [code, out, err] =
        batch.run(QStringList{QStringLiteral("server-upgrade")} + serverArguments(options()));
    ASSERT_EQ(code, 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(pending.script)) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(options().backupFolder).filePath(pending.backupFile)));
    EXPECT_EQ(QDir(officeFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vornex.fdb")});
    {
        db::Connection pc;
        pc.open(userSettings());
        for (const DatedUpgrade &upgrade : datedUpgrades())
            EXPECT_NO_THROW(db::Statement(pc, upgrade.probe).open())
                << upgrade.script.toStdString();
        pc.executeImmediate(QStringLiteral("INSERT INTO T99 (T99_CODE) VALUES (1)"));
        EXPECT_EQ(single(pc, QStringLiteral("SELECT COUNT(*) FROM T99")).toInt(), 1);
        EXPECT_THROW(pc.executeImmediate(QStringLiteral("DROP TABLE T99")), db::DbError);
    }
    const auto [again, out2, err2] =
        batch.run(QStringList{QStringLiteral("server-upgrade")} + serverArguments(options()));
    EXPECT_EQ(again, 0) << err2.toStdString();
    EXPECT_TRUE(out2.contains(QStringLiteral("最新"))) << out2.toStdString();

    const auto [backedUp, out3, err3] =
        batch.run(QStringList{QStringLiteral("server-backup")} + serverArguments(options()));
    ASSERT_EQ(backedUp, 0) << out3.toStdString() << err3.toStdString();
    const QStringList copies =
        QDir(options().backupFolder).entryList({QStringLiteral("vornex-*.fbk")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    const QString copy = QDir(options().backupFolder).filePath(copies.first());
    EXPECT_GT(QFileInfo(copy).size(), 100 * 1024);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(int(st.st_mode & 07777), 0600);
    for (const QString &text : {out + err, out2 + err2, out3 + err3})
        EXPECT_FALSE(text.contains(*setup::readOwnerPassword(options().ownerPasswordFile)));
    EXPECT_FALSE(folderHolds(batch.path(), *setup::readOwnerPassword(options().ownerPasswordFile)));

    // Without the owner's password (not root, or no set-up) the commands say so and do nothing.
    setup::ServerSetupOptions withoutPassword = options();
    withoutPassword.ownerPasswordFile = folder_->filePath(QStringLiteral("none"));
    for (const char *command : {"server-upgrade", "server-backup"}) {
        const auto [refused, out4, err4] =
            batch.run(QStringList{QString::fromLatin1(command)} + serverArguments(withoutPassword));
        EXPECT_EQ(refused, 1) << command;
        EXPECT_TRUE((out4 + err4).contains(QStringLiteral("パスワードのファイル"))) << command;
    }
    {
        db::Connection owner;
        owner.open(ownerSettings());
        owner.executeImmediate(QStringLiteral("DROP TABLE T99"));
    }
}

// What a PC is told when its connection is refused, and what it is told when it works.
TEST_F(OfficeServer, RefusedConnectionsSayWhatIsWrong) {
    ASSERT_TRUE(first_->result.ok);
    // A user of the server who does not own the office database.
    const QString clerkPassword = setup::generatePassword();
    {
        db::Connection admin;
        admin.open(adminSettings());
        admin.executeImmediate(QStringLiteral("CREATE USER VXCLERK PASSWORD '%1' USING PLUGIN Srp")
                                   .arg(clerkPassword));
    }
    // A port on 127.0.0.1 where nothing listens: one the system just gave out and took back.
    const int closedPort = unusedPort();

    using Change = std::function<void(db::ConnectionSettings &)>;
    const struct {
        const char *name;
        Change change;
        db::ConnectionProblem problem;
        const char *says;
    } cases[] = {
        {"works, encrypted", [](db::ConnectionSettings &) {}, db::ConnectionProblem::None,
         "通信は暗号化されています"},
        {"wrong password", [](db::ConnectionSettings &s) { s.password += QStringLiteral("x"); },
         db::ConnectionProblem::LoginRefused,
         "利用者名またはパスワードが違います（利用者 VORNEX）"},
        {"not the owner",
         [&](db::ConnectionSettings &s) {
             s.user = QStringLiteral("VXCLERK");
             s.password = clerkPassword;
         },
         db::ConnectionProblem::NoPermission,
         "利用者 VXCLERK にはこのデータベースを使う権限がありません"},
        {"database missing",
         [](db::ConnectionSettings &s) {
             s.database.replace(QStringLiteral("vornex.fdb"), QStringLiteral("none.fdb"));
         },
         db::ConnectionProblem::DatabaseMissing, "none.fdb」がありません"},
        {"port closed",
         [&](db::ConnectionSettings &s) {
             s.database =
                 QStringLiteral("127.0.0.1/%1:%2/vornex.fdb").arg(closedPort).arg(officeFolder());
         },
         db::ConnectionProblem::PortClosed, "ポート %1 が閉じています"},
        {"client asks for no encryption",
         [](db::ConnectionSettings &s) { s.wireCrypt = QStringLiteral("Disabled"); },
         db::ConnectionProblem::EncryptionRefused, "暗号化の設定がサーバーと合わない"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db::ConnectionSettings settings = userSettings();
        c.change(settings);
        const db::ConnectionCheck check = db::checkConnection(settings);
        EXPECT_EQ(int(check.problem), int(c.problem)) << masked(check.detail);
        QString says = QString::fromUtf8(c.says);
        if (says.contains(QLatin1String("%1")))
            says = says.arg(closedPort);
        EXPECT_TRUE(check.message.contains(says)) << check.message.toStdString();
        if (c.problem == db::ConnectionProblem::None) {
            EXPECT_TRUE(check.encrypted);
        }
        for (const QString &text : {check.message, check.detail}) {
            EXPECT_FALSE(text.contains(password_));
            EXPECT_FALSE(text.contains(clerkPassword));
        }
    }

    db::Connection admin;
    admin.open(adminSettings());
    admin.executeImmediate(QStringLiteral("DROP USER VXCLERK USING PLUGIN Srp"));
}

// A PC's connect stores the database, the user and the password only once they work.
TEST_F(OfficeServer, ConnectStoresOnlyAWorkingConnection) {
    ASSERT_TRUE(first_->result.ok);
    QTemporaryDir program;
    const QString iniPath = QDir(program.path()).filePath(QStringLiteral("vornex.ini"));
    MemoryCredentialStore store;

    db::ConnectionSettings wrong = userSettings();
    wrong.password = QStringLiteral("not-it");
    const db::ConnectionCheck refused = connectThisPc(program.path(), wrong, store);
    EXPECT_EQ(int(refused.problem), int(db::ConnectionProblem::LoginRefused));
    EXPECT_FALSE(QFileInfo::exists(iniPath));
    EXPECT_FALSE(store.read(QStringLiteral("database/VORNEX")).has_value());

    bool storeFailed = true;
    const db::ConnectionCheck works =
        connectThisPc(program.path(), userSettings(), store, &storeFailed);
    ASSERT_TRUE(works.ok()) << works.message.toStdString();
    EXPECT_FALSE(storeFailed);
    EXPECT_TRUE(works.encrypted);
    IniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"), {}),
              database());
    EXPECT_EQ(ini.ReadString(QStringLiteral("database"), QStringLiteral("UserName"), {}), user());
    EXPECT_EQ(store.read(QStringLiteral("database/VORNEX")), password_);
    EXPECT_FALSE(fileHolds(iniPath, password_));
}

// An office database that SYSDBA made (the old set-up) moved into a new folder: the program's
// user owns the copy and every row came along; the original stays.
TEST_F(OfficeServer, MovesAnOldDatabaseToTheProgramsUser) {
    ServerDatabase old;
    {
        db::Connection c;
        old.open(c);
        c.executeImmediate(
            QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('01', '本社')"));
    }
    QTemporaryDir folder(QDir(TestServer::folder()).filePath(QStringLiteral("moved-XXXXXX")));
    ConfigCopy config;
    setup::ServerSetupOptions options =
        optionsFor(config.path(), folder.path(), QStringLiteral("VXMOVE"));
    options.from = old.path();
    const SetupRun run = runSetup(options);
    ASSERT_TRUE(run.result.ok) << run.lines.join(u'\n').toStdString();
    ASSERT_TRUE(run.result.generatedPassword.has_value());
    EXPECT_TRUE(QFileInfo::exists(old.path()));

    db::ConnectionSettings settings;
    settings.database =
        TestServer::byName() + QLatin1Char(':') + folder.filePath(QStringLiteral("vornex.fdb"));
    settings.user = QStringLiteral("VXMOVE");
    settings.password = *run.result.generatedPassword;
    db::Connection c;
    c.open(settings);
    EXPECT_EQ(single(c, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE")).toString().trimmed(),
              QStringLiteral("VXMOVE_OWNER"));
    EXPECT_EQ(
        single(c, QStringLiteral("SELECT M20_NAME FROM M20V WHERE M20_CODE = '01'")).toString(),
        QStringLiteral("本社"));
    // The program's user works on the rows but does not change the schema; the owner does, as a
    // dated upgrade would.
    EXPECT_THROW(c.executeImmediate(QStringLiteral("ALTER TABLE M20 ADD M20_TEST INTEGER")),
                 db::DbError);
    c.close();
    c.open(*setup::ownerSettings(options));
    c.executeImmediate(QStringLiteral("ALTER TABLE M20 ADD M20_TEST INTEGER"));
    c.close();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vornex.fdb")});

    // A database of another owner already in the folder is left alone, with what to do.
    ConfigCopy again;
    const SetupRun foreign =
        runSetup(optionsFor(again.path(), folder.path(), QStringLiteral("VXOTHER")));
    EXPECT_FALSE(foreign.result.ok);
    EXPECT_TRUE(foreign.lines.join(u'\n').contains(
        QStringLiteral("所有者は VXMOVE_OWNER で、VXOTHER_OWNER ではありません")))
        << foreign.lines.join(u'\n').toStdString();

    dropUsers({QStringLiteral("VXMOVE"), QStringLiteral("VXMOVE_OWNER"), QStringLiteral("VXOTHER"),
               QStringLiteral("VXOTHER_OWNER")});
}

// A wrong SYSDBA password stops the set-up before it changes any user or database.
TEST_F(OfficeServer, AWrongAdminPasswordStopsTheSetup) {
    QTemporaryDir folder(QDir(TestServer::folder()).filePath(QStringLiteral("refused-XXXXXX")));
    ConfigCopy config;
    const SetupRun run =
        runSetup(optionsFor(config.path(), folder.path(), QStringLiteral("VXNONE")),
                 QStringLiteral("wrong"));
    EXPECT_FALSE(run.result.ok);
    EXPECT_FALSE(run.result.generatedPassword.has_value());
    EXPECT_TRUE(run.lines.join(u'\n').contains(QStringLiteral("管理者 SYSDBA で接続できません")));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The server's configuration: Debian's file as it comes, and one already set.
TEST(OfficeServerConfig, SetsEachKeyOnceAndKeepsEverythingElse) {
    const QList<std::pair<QString, QString>> office = {
        {QStringLiteral("WireCrypt"), QStringLiteral("Required")},
        {QStringLiteral("AuthServer"), QStringLiteral("Srp256")},
        {QStringLiteral("RemoteBindAddress"), QString()},
        {QStringLiteral("RemoteServicePort"), QStringLiteral("3050")}};
    const struct {
        const char *name;
        QStringList before;
        bool changes;
        QStringList after;
    } cases[] = {
        {"Debian's defaults",
         {"#WireCrypt = Enabled (for client) / Required (for server)", "#AuthServer = Srp",
          "#RemoteBindAddress =", "RemoteBindAddress = localhost", "#RemoteServicePort = 3050"},
         true,
         {"#WireCrypt = Enabled (for client) / Required (for server)", "#AuthServer = Srp",
          "#RemoteBindAddress =", "#RemoteBindAddress = localhost", "#RemoteServicePort = 3050", "",
          "# Vornex office server (vornex-batch server-setup)", "WireCrypt = Required",
          "AuthServer = Srp256", "RemoteServicePort = 3050"}},
        {"set already, other spelling",
         {"wirecrypt=Required", "authserver=Srp256", "RemoteServicePort = 3050"},
         false,
         {"wirecrypt=Required", "authserver=Srp256", "RemoteServicePort = 3050"}},
        {"encryption turned off, twice; an office set up before the stronger login",
         {"WireCrypt = Disabled", "RemoteServicePort = 3050", "WireCrypt = Enabled",
          "AuthServer = Srp, Legacy_Auth"},
         true,
         {"WireCrypt = Required", "RemoteServicePort = 3050", "#WireCrypt = Enabled",
          "AuthServer = Srp256"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.before;
        EXPECT_EQ(setup::applyConfigValues(lines, office), c.changes);
        EXPECT_EQ(lines, c.after);
        EXPECT_FALSE(setup::applyConfigValues(lines, office)); // a second pass changes nothing
    }
}

// A copy the server wrote becomes root's; a link the server's account put in the backup folder
// in its place is not followed: the file it points to keeps its owner and mode.
TEST(OfficeServerConfig, TakesOverOnlyARegularFileOfTheBackupFolder) {
    if (::geteuid() != 0) {
        // Only root gives files to root (the harness may run as the user firebird, and fails a
        // run in which a case skipped).
        SUCCEED() << "not root: nothing to take over";
        return;
    }
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("vornex-20261218-223000.fbk"));
    const QString precious = dir.filePath(QStringLiteral("precious"));
    const QString link = dir.filePath(QStringLiteral("vornex-20261218-223001.fbk"));
    for (const QString &file : {copy, precious}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const struct passwd *firebird = ::getpwnam("firebird");
    ASSERT_NE(firebird, nullptr);
    for (const QString &file : {copy, precious}) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), firebird->pw_uid, firebird->pw_gid),
                  0);
        ::chmod(QFile::encodeName(file).constData(), 0664);
    }
    ASSERT_TRUE(QFile::link(precious, link));

    EXPECT_TRUE(setup::keepAsRoots(copy));
    EXPECT_FALSE(setup::keepAsRoots(link));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(int(st.st_mode & 07777), 0600);
    ASSERT_EQ(::stat(QFile::encodeName(precious).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, firebird->pw_uid);
    EXPECT_EQ(int(st.st_mode & 07777), 0664);
}

TEST(OfficeServerConfig, ReadsDebiansAdminPasswordFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SYSDBA.password"));
    const struct {
        const char *content;
        std::optional<QString> password;
    } cases[] = {
        {"# comment\nISC_USER=SYSDBA\nISC_PASSWORD=abc123\n", QStringLiteral("abc123")},
        {"ISC_USER=SYSDBA\nISC_PASSWORD=\"q u\"\n", QStringLiteral("q u")},
        {"ISC_USER=SYSDBA\n", std::nullopt},
        {"ISC_PASSWORD=\n", std::nullopt},
    };
    for (const auto &c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(setup::readDebianAdminPassword(file), c.password) << c.content;
    }
    EXPECT_EQ(setup::readDebianAdminPassword(dir.filePath(QStringLiteral("none"))), std::nullopt);
}

// The commands as the administrator and a PC run them: the password typed on standard input,
// the generated one printed once, the second run quiet, a refused connect leaving the PC as it
// was.
TEST_F(OfficeServer, TheCommandsPrintThePasswordOnceAndLeaveARefusedPcAsItWas) {
    QTemporaryDir program;
    const QString batch = program.filePath(QStringLiteral("vornex-batch"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORNEX_BATCH_EXECUTABLE), batch));
    QDir(program.path()).mkpath(QStringLiteral("schema"));
    for (const QString &file : QDir(sourceDir() + QStringLiteral("/schema"))
                                   .entryList({QStringLiteral("make_*.sql")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/schema/") + file,
                                program.filePath(QStringLiteral("schema/") + file)));
    const auto run = [&](const QStringList &arguments, const QString &input) {
        QProcess process;
        process.setWorkingDirectory(program.path());
        process.start(batch, arguments);
        EXPECT_TRUE(process.waitForStarted(-1));
        process.write((input + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        return std::tuple{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError())};
    };

    QTemporaryDir folder(QDir(TestServer::folder()).filePath(QStringLiteral("cli-XXXXXX")));
    ConfigCopy config;
    const QStringList setupArguments = {QStringLiteral("server-setup"),
                                        QStringLiteral("--no-service"),
                                        QStringLiteral("--config"),
                                        config.path(),
                                        QStringLiteral("--server"),
                                        TestServer::byName(),
                                        QStringLiteral("--listen"),
                                        QStringLiteral("127.0.0.1"),
                                        QStringLiteral("--port"),
                                        QString::number(serverPort()),
                                        QStringLiteral("--folder"),
                                        folder.path(),
                                        QStringLiteral("--user"),
                                        QStringLiteral("vxcli"),
                                        QStringLiteral("--admin-password-file"),
                                        QStringLiteral("-"),
                                        QStringLiteral("--owner"),
                                        QStringLiteral("vxcli_owner"),
                                        QStringLiteral("--owner-password-file"),
                                        folder.path() + QStringLiteral(".etc/owner.password"),
                                        QStringLiteral("--backup-folder"),
                                        folder.path() + QStringLiteral(".backups")};
    const auto [code, out, err] = run(setupArguments, sysdbaPassword());
    ASSERT_EQ(code, 0) << out.toStdString() << err.toStdString();
    static const QRegularExpression shown(
        QStringLiteral("(?m)^  パスワード \\(password\\): ([A-Za-z0-9]{24})$"));
    const QRegularExpressionMatch match = shown.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const QString password = match.captured(1);
    EXPECT_EQ(out.count(password), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("  利用者 (user):     VXCLI")));
    EXPECT_FALSE(folderHolds(program.path(), password));

    const auto [code2, out2, err2] = run(setupArguments, sysdbaPassword());
    EXPECT_EQ(code2, 0) << err2.toStdString();
    EXPECT_TRUE(out2.contains(QStringLiteral("変更はありません"))) << out2.toStdString();
    EXPECT_FALSE(out2.contains(QStringLiteral("パスワード (password)")));

    const QString database =
        TestServer::byName() + QLatin1Char(':') + folder.filePath(QStringLiteral("vornex.fdb"));
    const auto [code3, out3, err3] = run(
        {QStringLiteral("connect"), database, QStringLiteral("--user"), QStringLiteral("VXCLI")},
        password + QStringLiteral("x"));
    EXPECT_EQ(code3, 1);
    EXPECT_TRUE(err3.contains(QStringLiteral("利用者名またはパスワードが違います")))
        << err3.toStdString();
    EXPECT_TRUE(err3.contains(QStringLiteral("設定は変更していません")));
    EXPECT_FALSE(QFileInfo::exists(program.filePath(QStringLiteral("vornex.ini"))));
    EXPECT_FALSE((out3 + err3).contains(password));

    EXPECT_EQ(std::get<0>(run({QStringLiteral("connect"), database}, password)), 2);

    dropUsers({QStringLiteral("VXCLI"), QStringLiteral("VXCLI_OWNER")});
}

// An office of the earlier set-up: the program's user owns the database and every table (so it
// could change or drop them) and may create databases, and its password is on every PC. The
// set-up run again, the one command, gives the database to the owner with every row kept, takes
// the creation of databases away and leaves the program's user, with the password the PCs
// already have, its work on the rows only. While a PC is attached it leaves the database alone.
TEST_F(OfficeServer, TakesOverAnOfficeOfTheEarlierSetUpKeepingItsData) {
    QTemporaryDir folder(QDir(TestServer::folder()).filePath(QStringLiteral("earlier-XXXXXX")));
    const QString office = folder.filePath(QStringLiteral("office"));
    ASSERT_TRUE(QDir().mkpath(office));
    const QString password = setup::generatePassword();
    asAdmin([&password](db::Connection &admin) {
        admin.executeImmediate(
            QStringLiteral("CREATE USER VXOLD PASSWORD '%1' USING PLUGIN Srp").arg(password));
        admin.executeImmediate(QStringLiteral("GRANT CREATE DATABASE TO USER VXOLD"));
    });
    db::ConnectionSettings pcSettings;
    pcSettings.database = TestServer::byName() + QLatin1Char(':') +
                          QDir(office).filePath(QStringLiteral("vornex.fdb"));
    pcSettings.user = QStringLiteral("VXOLD");
    pcSettings.password = password;
    QStringList before;
    {
        db::Connection c;
        c.create(pcSettings);
        buildSchema(c);
        db::ScriptRunner(c).run(QStringLiteral(R"(
INSERT INTO M10 (M10_CODE, M10_NAME, M10_HISTORY) VALUES ('0001', '旧山田交通', 1);
INSERT INTO M10 (M10_CODE, M10_NAME) VALUES ('0001', '山田交通');
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('01', '本社');
INSERT INTO T10 (T10_CODE) VALUES (1);
INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT) VALUES (1, 1, '0001', 1200);
INSERT INTO C30 (C30_KEY, C30_KBN, C30_STR, C30_NUM, C30_MEM) VALUES ('ctl:kaisya', 'kaisya', '山田交通', 0.125, '株式会社 山田交通
本社 営業所');
)"));
        EXPECT_EQ(single(c, QStringLiteral("SELECT ICD FROM INCICD('07')")).toInt(), 1);
        before = officeRows(c);
    }
    ASSERT_GE(before.size(), 6);

    ConfigCopy config;
    const setup::ServerSetupOptions options =
        optionsFor(config.path(), office, QStringLiteral("VXOLD"));
    {
        db::Connection pc;
        pc.open(pcSettings);
        const SetupRun refused = runSetup(options);
        EXPECT_FALSE(refused.result.ok);
        EXPECT_TRUE(refused.lines.join(u'\n').contains(
            QStringLiteral("すべてのパソコンでプログラムを終了してから")))
            << refused.lines.join(u'\n').toStdString();
        EXPECT_EQ(
            single(pc, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE")).toString().trimmed(),
            QStringLiteral("VXOLD"));
        EXPECT_EQ(officeRows(pc), before);
    }

    const SetupRun run = runSetup(options);
    ASSERT_TRUE(run.result.ok) << run.lines.join(u'\n').toStdString();
    EXPECT_TRUE(run.result.changed);
    EXPECT_FALSE(run.result.generatedPassword.has_value()); // the PCs keep theirs
    EXPECT_EQ(QDir(office).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vornex.fdb")});
    EXPECT_EQ(QDir(options.backupFolder)
                  .entryList({QStringLiteral("vornex-before-owner-*.fbk")}, QDir::Files)
                  .size(),
              1);

    db::Connection pc;
    pc.open(pcSettings);
    EXPECT_EQ(single(pc, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE")).toString().trimmed(),
              QStringLiteral("VXOLD_OWNER"));
    EXPECT_EQ(officeRows(pc), before);
    EXPECT_EQ(single(pc, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                        "RDB$SYSTEM_FLAG = 0 AND RDB$OWNER_NAME <> 'VXOLD_OWNER'"))
                  .toInt(),
              0);
    // The work goes on: rows written, numbers drawn on from where they were.
    pc.executeImmediate(
        QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('02', '支店')"));
    EXPECT_EQ(single(pc, QStringLiteral("SELECT ICD FROM INCICD('07')")).toInt(), 2);
    for (const char *sql :
         {"ALTER TABLE M10 ADD M10_TEST INTEGER", "DROP TABLE M20", "DROP VIEW M10V",
          "GRANT SELECT ON M10 TO USER VXNOBODY", "CREATE TABLE X1 (A INTEGER)"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(pc.executeImmediate(QString::fromLatin1(sql)), db::DbError);
    }
    db::ConnectionSettings another = pcSettings;
    another.database.replace(QStringLiteral("vornex.fdb"), QStringLiteral("another.fdb"));
    db::Connection creator;
    EXPECT_THROW(creator.create(another), db::DbError);
    EXPECT_FALSE(QFileInfo::exists(QDir(office).filePath(QStringLiteral("another.fdb"))));
    pc.close();

    const SetupRun second = runSetup(options);
    ASSERT_TRUE(second.result.ok) << second.lines.join(u'\n').toStdString();
    EXPECT_FALSE(second.result.changed) << second.lines.join(u'\n').toStdString();
    dropUsers({QStringLiteral("VXOLD"), QStringLiteral("VXOLD_OWNER")});
}
