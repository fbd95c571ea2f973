#include "ServerSetup.h"

#include "Backup.h"
#include "Connection.h"
#include "ConnectionCheck.h"
#include "DbError.h"
#include "ScriptRunner.h"
#include "Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornex::setup {

namespace {

const QString kPackage = QStringLiteral("firebird3.0-server");
const QString kService = QStringLiteral("firebird3.0");
const QString kDatabaseFile = QStringLiteral("vornex.fdb");

// A step that cannot go on: its message says what is wrong and what to do.
struct SetupFailure {
    QString message;
};

struct Command {
    int exitCode = -1;
    QString output;
};

Command runCommand(const QString &program, const QStringList &arguments, bool forward = false) {
    QProcess process;
    if (forward)
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    else
        process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Command result;
    if (!process.waitForStarted(-1))
        return result;
    process.waitForFinished(-1);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return result;
}

// The package and the service of the system's own server.
bool ensureService(const SetupReport &report) {
    bool changed = false;
    const Command status =
        runCommand(QStringLiteral("dpkg-query"),
                   {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), kPackage});
    if (status.exitCode == 0 && status.output.contains(QLatin1String("install ok installed"))) {
        report(QStringLiteral("Firebird サーバー (%1): インストール済みです。").arg(kPackage));
    } else {
        report(QStringLiteral("Firebird サーバー (%1) をインストールします...").arg(kPackage));
        const Command install =
            runCommand(QStringLiteral("apt-get"),
                       {QStringLiteral("install"), QStringLiteral("-y"), kPackage}, true);
        if (install.exitCode != 0)
            throw SetupFailure{
                QStringLiteral("%1 をインストールできませんでした。root で実行しているか、"
                               "apt-get update を済ませたかを確かめてください。")
                    .arg(kPackage)};
        report(QStringLiteral("Firebird サーバー (%1) をインストールしました。").arg(kPackage));
        changed = true;
    }
    const Command enabled =
        runCommand(QStringLiteral("systemctl"), {QStringLiteral("is-enabled"), kService});
    if (enabled.output == QLatin1String("enabled")) {
        report(QStringLiteral("サービス %1: 自動起動は有効です。").arg(kService));
    } else {
        if (runCommand(QStringLiteral("systemctl"), {QStringLiteral("enable"), kService})
                .exitCode != 0)
            throw SetupFailure{
                QStringLiteral("サービス %1 の自動起動を有効にできませんでした。").arg(kService)};
        report(QStringLiteral("サービス %1 の自動起動を有効にしました。").arg(kService));
        changed = true;
    }
    return changed;
}

bool serviceActive() {
    return runCommand(QStringLiteral("systemctl"), {QStringLiteral("is-active"), kService})
               .output == QLatin1String("active");
}

void restartService(const SetupReport &report) {
    if (runCommand(QStringLiteral("systemctl"), {QStringLiteral("restart"), kService}).exitCode !=
        0)
        throw SetupFailure{QStringLiteral("サービス %1 を再起動できませんでした。"
                                          "journalctl -u %1 でサーバーの記録を確かめてください。")
                               .arg(kService)};
    report(QStringLiteral("サービス %1 を再起動しました（新しい設定が有効になりました）。")
               .arg(kService));
}

QStringList readLines(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw SetupFailure{QStringLiteral("サーバーの設定ファイル %1 を読めません。").arg(file)};
    QString text = QString::fromUtf8(f.readAll());
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeLines(const QString &file, const QStringList &lines) {
    // The file as the package left it is kept once, beside it.
    const QString original = file + QStringLiteral(".vornex-orig");
    if (!QFileInfo::exists(original))
        QFile::copy(file, original);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write((lines.join(u'\n') + u'\n').toUtf8()) < 0)
        throw SetupFailure{
            QStringLiteral("サーバーの設定ファイル %1 を書き込めません。").arg(file)};
}

// Owner and mode of a folder or file, for the server's account; only root can give them.
bool setOwnership(const QString &path, const QString &owner, mode_t mode) {
    bool changed = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    if (!owner.isEmpty()) {
        const struct passwd *pw = ::getpwnam(owner.toLocal8Bit().constData());
        if (!pw)
            throw SetupFailure{QStringLiteral("利用者 %1 がこのパソコンにありません（Firebird "
                                              "サーバーのパッケージが作ります）。")
                                   .arg(owner)};
        if (st.st_uid != pw->pw_uid || st.st_gid != pw->pw_gid) {
            if (::chown(native.constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw SetupFailure{
                    QStringLiteral("%1 の所有者を %2 にできません。root で実行してください。")
                        .arg(path, owner)};
            changed = true;
        }
    }
    if ((st.st_mode & 07777) != mode) {
        if (::chmod(native.constData(), mode) != 0)
            throw SetupFailure{QStringLiteral("%1 の権限を変えられません。").arg(path)};
        changed = true;
    }
    return changed;
}

// A database error whose Firebird text is kept, but not the statement: some statements of the
// setup carry the generated password.
[[noreturn]] void failWithout(const db::DbError &e, const QString &what) {
    throw SetupFailure{what + QLatin1Char('\n') + e.text()};
}

QString upper(const QString &name) {
    return name.trimmed().toUpper();
}

// The attachment of the administrator for the user commands: a scratch database of its own in
// the folder, removed afterwards, so that the setup needs no database of the office to exist.
class AdminSession {
public:
    AdminSession(const ServerSetupOptions &options, const QString &password)
        : options_(options), password_(password) {
        scratch_ = QDir(options.folder)
                       .filePath(QStringLiteral(".vornex-setup-%1.fdb")
                                     .arg(QRandomGenerator::system()->generate(), 8, 16,
                                          QLatin1Char('0')));
        // A server restarted a moment ago may not listen yet.
        for (int attempt = 1;; ++attempt) {
            try {
                connection_.create(settings(scratch_));
                return;
            } catch (const db::DbError &e) {
                const db::ConnectionProblem problem = db::classifyConnectionProblem(e);
                const bool notYet = problem == db::ConnectionProblem::ServerUnreachable ||
                                    problem == db::ConnectionProblem::PortClosed;
                if (notYet && options.manageService && attempt < 20) {
                    QThread::msleep(500);
                    continue;
                }
                failToAttach(e);
            }
        }
    }
    [[noreturn]] static void failToAttach(const db::DbError &e) {
        throw SetupFailure{
            QStringLiteral("サーバーに管理者 SYSDBA で接続できません。"
                           "サーバーが動いているか、SYSDBA のパスワード（Debian では "
                           "/etc/firebird/3.0/SYSDBA.password）を確かめてください。\n") +
            e.text()};
    }
    ~AdminSession() {
        connection_.close();
        QFile::remove(scratch_);
    }

    db::ConnectionSettings settings(const QString &path) const {
        db::ConnectionSettings s;
        s.database = options_.server + QLatin1Char(':') + path;
        s.user = QStringLiteral("SYSDBA");
        s.password = password_;
        return s;
    }

    int count(const QString &sql, const QString &user) {
        db::Statement s(connection_, sql);
        s.setParam(QStringLiteral("U"), user);
        return s.singleValue().toInt();
    }
    void execute(const QString &sql, const QString &what) {
        try {
            connection_.executeImmediate(sql);
        } catch (const db::DbError &e) {
            failWithout(e, what);
        }
    }

private:
    const ServerSetupOptions &options_;
    QString password_;
    QString scratch_;
    db::Connection connection_;
};

db::ConnectionSettings userSettings(const ServerSetupOptions &options, const QString &path,
                                    const QString &password) {
    db::ConnectionSettings s;
    s.database = options.server + QLatin1Char(':') + path;
    s.user = upper(options.user);
    s.password = password;
    return s;
}

void createDatabase(const ServerSetupOptions &options, const QString &target,
                    const QString &password) {
    const QDir schema(options.schemaFolder);
    const QStringList scripts = {QStringLiteral("make_table.sql"),
                                 QStringLiteral("make_procedure.sql"),
                                 QStringLiteral("make_view.sql"), QStringLiteral("make_index.sql")};
    for (const QString &script : scripts)
        if (!QFileInfo(schema.filePath(script)).isFile())
            throw SetupFailure{QStringLiteral("スキーマスクリプト %1 がありません。")
                                   .arg(schema.filePath(script))};
    db::Connection connection;
    try {
        connection.create(userSettings(options, target, password));
        db::ScriptRunner runner(connection);
        for (const QString &script : scripts)
            runner.runFile(schema.filePath(script));
    } catch (const db::DbError &e) {
        connection.close();
        failWithout(e, QStringLiteral("データベース %1 を作成できませんでした。").arg(target));
    }
}

// The old database through a logical copy restored by the program's user, who then owns it.
// The source is copied into the folder first, where the server may read it.
void moveDatabase(const ServerSetupOptions &options, AdminSession &admin, const QString &target,
                  const QString &password) {
    if (!QFileInfo(options.from).isFile())
        throw SetupFailure{QStringLiteral("移すデータベース %1 がありません。").arg(options.from)};
    const QDir folder(options.folder);
    const QString source = folder.filePath(QStringLiteral(".vornex-move-source.fdb"));
    const QString copy = folder.filePath(QStringLiteral(".vornex-move.fbk"));
    QFile::remove(source);
    QFile::remove(copy);
    struct Cleanup {
        QString a, b;
        ~Cleanup() {
            QFile::remove(a);
            QFile::remove(b);
        }
    } cleanup{source, copy};
    if (!QFile::copy(options.from, source))
        throw SetupFailure{QStringLiteral("%1 を %2 に複製できません。").arg(options.from, source)};
    setOwnership(source, options.osOwner, 0660);
    try {
        gbakBackup(admin.settings(source), copy);
    } catch (const db::DbError &e) {
        failWithout(e, QStringLiteral("%1 を読み出せませんでした。Firebird 3 のデータベース"
                                      "ファイルかどうかを確かめてください。")
                           .arg(options.from));
    }
    try {
        gbakRestore(userSettings(options, target, password), copy);
    } catch (const db::DbError &e) {
        QFile::remove(target);
        failWithout(e, QStringLiteral("データベースを %1 に移せませんでした。").arg(target));
    }
}

} // namespace

bool isPlainUserName(const QString &name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    return plain.match(name).hasMatch();
}

QString generatePassword() {
    static const char alphabet[] =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"; // no look-alikes
    const int size = int(sizeof alphabet) - 1;
    QString password;
    for (int i = 0; i < 24; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(size)]);
    return password;
}

std::optional<QString> readDebianAdminPassword(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("ISC_PASSWORD=")))
            continue;
        QString value = line.mid(int(qstrlen("ISC_PASSWORD="))).trimmed();
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
            value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

bool applyConfigValues(QStringList &lines, const QList<std::pair<QString, QString>> &values) {
    bool changed = false;
    QStringList added;
    for (const auto &[key, value] : values) {
        const QRegularExpression active(
            QStringLiteral("^\\s*%1\\s*=\\s*(.*?)\\s*$").arg(QRegularExpression::escape(key)),
            QRegularExpression::CaseInsensitiveOption);
        bool seen = false;
        for (QString &line : lines) {
            const QRegularExpressionMatch m = active.match(line);
            if (!m.hasMatch())
                continue;
            // An empty value means the server's default: no active line at all.
            if (!seen && !value.isEmpty()) {
                seen = true;
                if (m.captured(1) != value) {
                    line = QStringLiteral("%1 = %2").arg(key, value);
                    changed = true;
                }
            } else {
                line = QLatin1Char('#') + line;
                changed = true;
            }
        }
        if (!seen && !value.isEmpty())
            added << QStringLiteral("%1 = %2").arg(key, value);
    }
    if (!added.isEmpty()) {
        lines << QString() << QStringLiteral("# Vornex office server (vornex-batch server-setup)")
              << added;
        changed = true;
    }
    return changed;
}

ServerSetupResult runServerSetup(const ServerSetupOptions &given,
                                 const AdminPassword &adminPassword, const SetupReport &report) {
    ServerSetupOptions options = given;
    // The system's server listening on one address of the office network no longer answers on
    // "localhost": the set-up reaches it where it listens.
    if (options.server == QLatin1String("localhost")) {
        if (!options.listen.isEmpty())
            options.server = options.listen.contains(u':')
                                 ? QLatin1Char('[') + options.listen + QLatin1Char(']')
                                 : options.listen;
        if (options.port != 3050)
            options.server += QStringLiteral("/%1").arg(options.port);
    }
    ServerSetupResult result;
    const QString user = upper(options.user);
    result.user = user;
    const QString target = QDir(options.folder).filePath(kDatabaseFile);
    // The PCs find the server by the name given, else by the one address it listens on, else by
    // its host name.
    QString host = !options.hostName.isEmpty() ? options.hostName
                   : !options.listen.isEmpty() ? options.listen
                                               : QSysInfo::machineHostName();
    if (options.port != 3050)
        host += QStringLiteral("/%1").arg(options.port);
    result.connectionString = host + QLatin1Char(':') + target;
    try {
        if (!isPlainUserName(options.user))
            throw SetupFailure{QStringLiteral("利用者名 %1 は使えません。英字で始まる英数字と _ "
                                              "（31 文字まで）にしてください。")
                                   .arg(options.user)};
        if (user == QLatin1String("SYSDBA"))
            throw SetupFailure{QStringLiteral(
                "SYSDBA は管理者です。プログラム用には別の利用者名を指定してください。")};

        // 1. The package and the service.
        if (options.manageService)
            result.changed |= ensureService(report);
        else
            report(
                QStringLiteral("パッケージとサービスは確認しません（サービスを管理しない指定）。"));

        // 2. The server's configuration.
        QStringList lines = readLines(options.configFile);
        const bool configChanged = applyConfigValues(
            lines, {{QStringLiteral("WireCrypt"), QStringLiteral("Required")},
                    {QStringLiteral("AuthServer"), QStringLiteral("Srp256")},
                    {QStringLiteral("RemoteBindAddress"), options.listen},
                    {QStringLiteral("RemoteServicePort"), QString::number(options.port)}});
        const QString where = options.listen.isEmpty()
                                  ? QStringLiteral("このパソコンのすべてのアドレス")
                                  : options.listen;
        if (configChanged) {
            writeLines(options.configFile, lines);
            report(QStringLiteral("サーバーの設定 %1 を書き換えました: 通信の暗号化は必須、"
                                  "認証は Srp256、受付は %2 のポート %3。")
                       .arg(options.configFile, where)
                       .arg(options.port));
            result.changed = true;
        } else {
            report(QStringLiteral("サーバーの設定: 通信の暗号化は必須、認証は Srp256、"
                                  "受付は %1 のポート %2（変更なし）。")
                       .arg(where)
                       .arg(options.port));
        }
        if (options.manageService) {
            if (configChanged || !serviceActive()) {
                restartService(report);
            }
        } else if (configChanged) {
            report(QStringLiteral("新しい設定はサーバーの再起動で有効になります（再起動は"
                                  "行いません）。"));
        }

        // 3. The folder of the office database.
        if (!QFileInfo(options.folder).isDir()) {
            if (!QDir().mkpath(options.folder))
                throw SetupFailure{
                    QStringLiteral("フォルダー %1 を作れません。").arg(options.folder)};
            report(QStringLiteral("フォルダー %1 を作りました。").arg(options.folder));
            result.changed = true;
        }
        if (setOwnership(options.folder, options.osOwner, 0770)) {
            report(QStringLiteral("フォルダー %1 をサーバー（%2）の持ち物にしました。")
                       .arg(options.folder, options.osOwner));
            result.changed = true;
        }

        // 4. The program's user, allowed to create its database.
        const std::optional<QString> sysdba = adminPassword();
        if (!sysdba)
            throw SetupFailure{QStringLiteral(
                "SYSDBA のパスワードを読めません。Debian では /etc/firebird/3.0/SYSDBA.password "
                "にあります（dpkg-reconfigure firebird3.0 で設定し直せます）。")};
        AdminSession admin(options, *sysdba);
        std::optional<QString> password;
        if (admin.count(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = :U "
                                       "AND SEC$PLUGIN = 'Srp'"),
                        user) == 0) {
            password = generatePassword();
            admin.execute(QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp")
                              .arg(user, *password),
                          QStringLiteral("利用者 %1 を作れませんでした。").arg(user));
            report(QStringLiteral("データベースの利用者 %1 を作りました。").arg(user));
            result.changed = true;
        } else if (options.newPassword) {
            password = generatePassword();
            admin.execute(
                QStringLiteral("ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(user, *password),
                QStringLiteral("利用者 %1 のパスワードを変えられませんでした。").arg(user));
            report(QStringLiteral("利用者 %1 に新しいパスワードを付けました。各パソコンの設定で"
                                  "入れ直してください。")
                       .arg(user));
            result.changed = true;
        } else {
            report(QStringLiteral("データベースの利用者 %1: 作成済みです。").arg(user));
        }
        if (admin.count(QStringLiteral("SELECT COUNT(*) FROM SEC$DB_CREATORS WHERE SEC$USER = :U "
                                       "AND SEC$USER_TYPE = 8"),
                        user) == 0) {
            admin.execute(
                QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(user),
                QStringLiteral("利用者 %1 にデータベース作成の権限を付けられませんでした。")
                    .arg(user));
            result.changed = true;
        }

        // 5. The office database, owned by the program's user.
        if (QFileInfo::exists(target)) {
            db::Connection connection;
            QString owner;
            try {
                connection.open(admin.settings(target));
                owner =
                    db::Statement(connection, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE"))
                        .singleValue()
                        .toString()
                        .trimmed();
            } catch (const db::DbError &e) {
                failWithout(e, QStringLiteral("データベース %1 を開けません。").arg(target));
            }
            if (owner.compare(user, Qt::CaseInsensitive) != 0)
                throw SetupFailure{
                    QStringLiteral(
                        "データベース %1 の所有者は %2 で、%3 ではありません。"
                        "このファイルを別の場所へ移してから、--from でそのファイルを"
                        "指定してもう一度実行してください（%3 の持ち物として移し直します）。")
                        .arg(target, owner, user)};
            report(
                QStringLiteral("データベース %1: 作成済みです（所有者 %2）。").arg(target, user));
            if (!options.from.isEmpty())
                report(
                    QStringLiteral("データベースがあるため、%1 は移しません。").arg(options.from));
        } else {
            if (!password) {
                // Creating the database as its owner needs the owner's password, which only its
                // last set-up run knew.
                password = generatePassword();
                admin.execute(
                    QStringLiteral("ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp")
                        .arg(user, *password),
                    QStringLiteral("利用者 %1 のパスワードを変えられませんでした。").arg(user));
                report(QStringLiteral("データベースを作るため、利用者 %1 に新しいパスワードを"
                                      "付けました。")
                           .arg(user));
            }
            if (options.from.isEmpty()) {
                createDatabase(options, target, *password);
                report(QStringLiteral("データベース %1 を作りました（所有者 %2）。")
                           .arg(target, user));
            } else {
                moveDatabase(options, admin, target, *password);
                report(
                    QStringLiteral("データベース %1 を %2 に移しました（所有者 %3）。元のファイル"
                                   "はそのまま残っています。")
                        .arg(options.from, target, user));
            }
            result.changed = true;
        }
        if (setOwnership(target, options.osOwner, 0660))
            result.changed = true;

        result.generatedPassword = password;
        result.ok = true;
    } catch (const SetupFailure &failure) {
        report(failure.message);
    } catch (const db::DbError &e) {
        report(QStringLiteral("データベースの処理に失敗しました。\n") + e.text());
    }
    return result;
}

} // namespace vornex::setup
