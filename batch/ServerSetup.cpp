/*
 * Sets up the office database server on a Linux machine and makes its nightly backups.
 * runServerSetup goes through fixed steps: package and service, server configuration, folders and
 * the backup cron entry, the two database users, the database itself, and the program user's
 * rights. The steps look at what is there before they act, so the set-up can be run again, and
 * `changed` tells whether something was altered. Helpers stop a step by throwing SetupFailure,
 * which runServerSetup reports before it returns without setting `ok`. runServerBackup stands
 * apart: it logs in with the password file the set-up wrote and reports its problems instead of
 * throwing.
 */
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
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornex::setup {

namespace {

const QString kPackage = QStringLiteral("firebird3.0-server");
const QString kService = QStringLiteral("firebird3.0");
// runServerSetup and ownerSettings both build the path from this name, so the nightly backup opens
// the file the set-up made. Changing it would make an existing office database look missing.
const QString kDatabaseFile = QStringLiteral("vornex.fdb");

// A step that cannot go on: its message says what is wrong and what to do.
struct SetupFailure {
    // Reported to the user as it stands. The type is not derived from std::exception, so a handler
    // for that class would let it pass; runServerSetup catches it by its own type.
    QString message;
};

struct Command {
    // Stays -1 when the program could not be started, and is set to -1 when it crashed, so callers
    // need only compare with 0.
    int exitCode = -1;
    QString output;
};

// Waits for the program without a time limit. With `forward` the output goes straight to the
// terminal, as for a long installation, and `output` stays empty; otherwise standard output and
// errors arrive in it together.
Command runCommand(const QString &program, const QStringList &arguments, bool forward = false) {
    QProcess process;
    if (forward)
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    else
        process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps package configuration from asking questions. Nobody answers them here, and the wait
    // below has no limit.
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
    // The exit code alone is not enough: dpkg-query also succeeds for a package that was removed
    // with its configuration files left behind, whose status is "deinstall ok config-files".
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
    // The text decides, not the exit code, because is-enabled also succeeds for states such as
    // "static". Another answer leads to "enable", which does no harm when repeated.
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

// True only for the exact answer "active". A service that has failed, is stopped or is still
// starting counts as not active, and runServerSetup then restarts it.
bool serviceActive() {
    return runCommand(QStringLiteral("systemctl"), {QStringLiteral("is-active"), kService})
               .output == QLatin1String("active");
}

// Must come after the configuration is written and before AdminSession connects, since the
// address, the port and the permitted folder take effect only with the restart. "restart" also
// starts a service that was stopped.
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
    // A text ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "". Dropping it, and adding one newline in writeLines, keeps the file from growing by an
    // empty line at each rewrite.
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
    // A path that does not exist counts as unchanged, not as a failure, so the caller has to
    // create it first.
    if (::stat(native.constData(), &st) != 0)
        return false;
    // An empty owner leaves the ownership alone and only the mode is set. That allows a run in
    // which no account of the server is given.
    if (!owner.isEmpty()) {
        const struct passwd *pw = ::getpwnam(owner.toLocal8Bit().constData());
        if (!pw)
            throw SetupFailure{QStringLiteral("利用者 %1 がこのパソコンにありません（Firebird "
                                              "サーバーのパッケージが作ります）。")
                                   .arg(owner)};
        // The group compared and set is the account's primary group from the password database.
        // Comparing first keeps a second run from reporting a change, and needs no root when all
        // is in place.
        if (st.st_uid != pw->pw_uid || st.st_gid != pw->pw_gid) {
            if (::chown(native.constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw SetupFailure{
                    QStringLiteral("%1 の所有者を %2 にできません。root で実行してください。")
                        .arg(path, owner)};
            changed = true;
        }
    }
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type:
    // a folder's 040770 becomes 0770, which can be compared with `mode`.
    if ((st.st_mode & 07777) != mode) {
        if (::chmod(native.constData(), mode) != 0)
            throw SetupFailure{QStringLiteral("%1 の権限を変えられません。").arg(path)};
        changed = true;
    }
    return changed;
}

// The backup folder: root's, writable by the server's group, sticky.
bool setBackupFolderOwnership(const QString &path, const QString &osOwner) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    bool changed = false;
    if (!osOwner.isEmpty()) {
        const struct passwd *pw = ::getpwnam(osOwner.toLocal8Bit().constData());
        if (!pw)
            throw SetupFailure{
                QStringLiteral("利用者 %1 がこのパソコンにありません。").arg(osOwner)};
        // User 0 is root. Only the group comes from the server's account, so the server can write
        // into the folder through the group without owning it.
        if (st.st_uid != 0 || st.st_gid != pw->pw_gid) {
            if (::chown(native.constData(), 0, pw->pw_gid) != 0)
                throw SetupFailure{QStringLiteral("%1 の所有者を変えられません。root で実行して"
                                                  "ください。")
                                       .arg(path)};
            changed = true;
        }
    }
    // 01770 is the sticky bit 01000 plus full access for owner and group and none for others. With
    // the sticky bit, a member of the group can delete or rename only its own files, not those
    // keepAsRoots has handed to root.
    if ((st.st_mode & 07777) != 01770) {
        if (::chmod(native.constData(), 01770) != 0)
            throw SetupFailure{QStringLiteral("%1 の権限を変えられません。").arg(path)};
        changed = true;
    }
    return changed;
}

// The nightly server backup as a cron file of root's: written when it differs.
bool ensureBackupCron(const ServerSetupOptions &options, const SetupReport &report) {
    const QString quote = QStringLiteral("'");
    // The quotes keep a path with spaces one word for the shell that cron starts.
    const auto q = [&quote](const QString &text) { return quote + text + quote; };
    // The six texts go in through one arg call, so a "%1" inside a path is not taken for a place
    // to fill. `server` is the address runServerSetup has worked out, not necessarily the one
    // given by the user.
    const QByteArray content =
        QStringLiteral("# Vornex: the office database backed up by its owner every night "
                       "(vornex-batch server-setup)\n"
                       "30 22 * * * root %1 server-backup --server %2 --folder %3 --owner %4 "
                       "--owner-password-file %5 --backup-folder %6 >>/var/log/vornex-backup.log "
                       "2>&1\n")
            .arg(q(options.batchExecutable), q(options.server), q(options.folder), q(options.owner),
                 q(options.ownerPasswordFile), q(options.backupFolder))
            .toUtf8();
    QFile existing(options.backupCronFile);
    // The comparison covers the whole file, so a changed folder, owner or executable path is
    // enough to rewrite it. A file that is missing or cannot be read is treated as different.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) {
        report(QStringLiteral("毎晩のバックアップ %1: 設定済みです。").arg(options.backupCronFile));
        return false;
    }
    existing.close();
    QFile f(options.backupCronFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) < 0)
        throw SetupFailure{QStringLiteral("%1 を書き込めません。root で実行してください。")
                               .arg(options.backupCronFile)};
    // Closed first, so that the content has reached the file before its mode is settled. 0644 lets
    // others read the entry; it holds only the path of the password file, not the password.
    f.close();
    ::chmod(QFile::encodeName(options.backupCronFile).constData(), 0644);
    report(QStringLiteral(
               "毎晩 22:30 のバックアップ（vornex-batch server-backup）を %1 に設定しました。")
               .arg(options.backupCronFile));
    return true;
}

// A database error whose Firebird text is kept, but not the statement: some statements of the
// setup carry the generated password.
[[noreturn]] void failWithout(const db::DbError &e, const QString &what) {
    // Takes e.text() only, and says in `what` which step failed, so that a CREATE USER or ALTER
    // USER statement does not show up in the report.
    throw SetupFailure{what + QLatin1Char('\n') + e.text()};
}

// Firebird stores unquoted names in capitals. The names compared with SEC$USERS, MON$OWNER and
// RDB$USER_PRIVILEGES must have that form, or an existing user would not be found.
QString upper(const QString &name) {
    return name.trimmed().toUpper();
}

// The attachment of the administrator for the user commands: a scratch database of its own in
// the folder, removed afterwards, so that the setup needs no database of the office to exist.
class AdminSession {
public:
    // Either leaves a working SYSDBA attachment or throws SetupFailure. The scratch file lies in
    // the office folder because the configuration written before restricts the server to databases
    // there; the random eight hex digits keep it apart from a leftover of an interrupted run.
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
                // Only a server that does not answer is worth waiting for. A refused login or
                // another error will not mend itself and fails at once.
                const bool notYet = problem == db::ConnectionProblem::ServerUnreachable ||
                                    problem == db::ConnectionProblem::PortClosed;
                // The wait applies only when the set-up manages the service and so may just have
                // restarted it. Twenty attempts with 500 ms between them give a pause of at most
                // 19 x 500 ms = 9.5 seconds, besides the time the attempts take.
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
    // The attachment is closed before the file goes, so the server no longer holds it. This also
    // runs when a later step throws, because runServerSetup keeps the object inside its try block.
    ~AdminSession() {
        connection_.close();
        QFile::remove(scratch_);
    }

    db::ConnectionSettings settings(const QString &path) const {
        db::ConnectionSettings s;
        // Server and path are joined as "server:path"; a port other than the usual one is already
        // part of `server`, as in "localhost/3051". Callers that need another user replace `user`
        // and `password` in the copy they get.
        s.database = options_.server + QLatin1Char(':') + path;
        s.user = QStringLiteral("SYSDBA");
        s.password = password_;
        return s;
    }

    // Whether `user` logs in with `password` (on the scratch database: any user may attach).
    bool canLogin(const QString &user, const QString &password) const {
        db::ConnectionSettings s = settings(scratch_);
        s.user = user;
        s.password = password;
        // Only a refused login answers false. Any other error stops the set-up, since taking a
        // lost connection for a wrong password would make runServerSetup replace a password that
        // still works.
        try {
            db::Connection probe;
            probe.open(s);
            return true;
        } catch (const db::DbError &e) {
            if (db::classifyConnectionProblem(e) == db::ConnectionProblem::LoginRefused)
                return false;
            failWithout(e, QStringLiteral("利用者 %1 で接続を確かめられませんでした。").arg(user));
        }
    }

    // `sql` must be a query for one number with the parameter :U. The name has to be in capitals
    // already, as upper gives it.
    int count(const QString &sql, const QString &user) {
        db::Statement s(connection_, sql);
        s.setParam(QStringLiteral("U"), user);
        return s.singleValue().toInt();
    }
    // For commands that cannot take parameters, such as CREATE USER, so names and passwords are
    // part of `sql`. `what` is the message for the user and must not repeat the password.
    void execute(const QString &sql, const QString &what) {
        try {
            connection_.executeImmediate(sql);
        } catch (const db::DbError &e) {
            failWithout(e, what);
        }
    }

private:
    // A reference, so the options must outlive this object. runServerSetup passes its own copy,
    // which does.
    const ServerSetupOptions &options_;
    QString password_;
    QString scratch_;
    db::Connection connection_;
};

// The owner's password into its file, readable by root only, in a folder closed to others.
void writeOwnerPassword(const QString &file, const QString &password) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw SetupFailure{QStringLiteral("フォルダー %1 を作れません。").arg(folder)};
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // With this mask a new file is closed to others from the moment it is created, not only after
    // the chmod. The mask belongs to the whole process, so it is put back right after the write.
    const mode_t previous = ::umask(077);
    QFile f(file);
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         f.write((password + QLatin1Char('\n')).toUtf8()) > 0 && f.flush();
    ::umask(previous);
    // The flush above brings out a full disk before success is claimed. The chmod is for a file
    // that already existed, whose wider mode neither the umask nor the truncation would change.
    if (!written || ::chmod(QFile::encodeName(file).constData(), 0600) != 0)
        throw SetupFailure{
            QStringLiteral("所有者のパスワードを %1 に書き込めません。root で実行してください。")
                .arg(file)};
}

// For names read from the system tables, which may hold small letters or signs. A quote inside is
// doubled: a"b becomes "a""b".
QString quoted(const QString &name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

void createDatabase(const ServerSetupOptions &options, const db::ConnectionSettings &owner) {
    const QString target = owner.database.section(u':', 1);
    const QDir schema(options.schemaFolder);
    const QStringList scripts = {QStringLiteral("make_table.sql"),
                                 QStringLiteral("make_procedure.sql"),
                                 QStringLiteral("make_view.sql"), QStringLiteral("make_index.sql")};
    // All scripts are looked up before the database is created, so a missing one does not leave a
    // new database with part of its schema.
    for (const QString &script : scripts)
        if (!QFileInfo(schema.filePath(script)).isFile())
            throw SetupFailure{QStringLiteral("スキーマスクリプト %1 がありません。")
                                   .arg(schema.filePath(script))};
    db::Connection connection;
    try {
        connection.create(owner);
        db::ScriptRunner runner(connection);
        // Run in the order of the list, over one connection made as the owner. The objects
        // therefore belong to the owner, which is what lets grantProgramRights hand out rights on
        // them.
        for (const QString &script : scripts)
            runner.runFile(schema.filePath(script));
    } catch (const db::DbError &e) {
        // Closed before the failure goes on, because takeOverFromProgramUser then deletes the file
        // this connection was using.
        connection.close();
        failWithout(e, QStringLiteral("データベース %1 を作成できませんでした。").arg(target));
    }
}

// The old database through a logical copy restored by the owner, who then owns it. The source
// is copied into the folder first, where the server may read it.
void moveDatabase(const ServerSetupOptions &options, AdminSession &admin,
                  const db::ConnectionSettings &owner) {
    const QString target = owner.database.section(u':', 1);
    if (!QFileInfo(options.from).isFile())
        throw SetupFailure{QStringLiteral("移すデータベース %1 がありません。").arg(options.from)};
    const QDir folder(options.folder);
    const QString source = folder.filePath(QStringLiteral(".vornex-move-source.fdb"));
    const QString copy = folder.filePath(QStringLiteral(".vornex-move.fbk"));
    // Leftovers of an interrupted run go first: QFile::copy does not overwrite an existing file
    // and would fail on them.
    QFile::remove(source);
    QFile::remove(copy);
    // Removes both working files on each way out, including the exceptions below. Removing one
    // that was never written simply fails without effect.
    struct Cleanup {
        QString a, b;
        ~Cleanup() {
            QFile::remove(a);
            QFile::remove(b);
        }
    } cleanup{source, copy};
    if (!QFile::copy(options.from, source))
        throw SetupFailure{QStringLiteral("%1 を %2 に複製できません。").arg(options.from, source)};
    // The copy was made by the user running the set-up, so the server's account gets it with read
    // and write access before it is asked to open it.
    setOwnership(source, options.osOwner, 0660);
    try {
        // Read as SYSDBA, who may open the database whoever owns it, and restored below as the
        // owner, because a restored database belongs to the user who restores it.
        gbakBackup(admin.settings(source), copy);
    } catch (const db::DbError &e) {
        failWithout(e, QStringLiteral("%1 を読み出せませんでした。Firebird 3 のデータベース"
                                      "ファイルかどうかを確かめてください。")
                           .arg(options.from));
    }
    try {
        gbakRestore(owner, copy);
    } catch (const db::DbError &e) {
        QFile::remove(target);
        failWithout(e, QStringLiteral("データベースを %1 に移せませんでした。").arg(target));
    }
}

// Copies the rows of every table of `from` into the same table of `to` (the columns both have),
// in one transaction of `to`. Answers the number of rows copied.
qint64 copyRows(db::Connection &from, db::Connection &to) {
    // Leaves out system tables, views and tables with a special relation type: only ordinary
    // tables hold rows that can be read and inserted here.
    const QString tablesSql = QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "AND RDB$VIEW_BLR IS NULL AND COALESCE(RDB$RELATION_TYPE, 0) = 0 "
        "ORDER BY RDB$RELATION_NAME");
    // Computed columns are left out because the database works them out itself and refuses a value
    // for them in an INSERT.
    const QString columnsSql = QStringLiteral(
        "SELECT TRIM(rf.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON "
        "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = :T AND "
        "f.RDB$COMPUTED_BLR IS NULL ORDER BY rf.RDB$FIELD_POSITION");
    const auto columnsOf = [&columnsSql](db::Connection &c, const QString &table) {
        db::Statement s(c, columnsSql);
        s.setParam(QStringLiteral("T"), table);
        const DataSet rows = s.open();
        QStringList names;
        for (int r = 0; r < rows.rowCount(); ++r)
            names << rows.value(r, 0).toString();
        return names;
    };
    QSet<QString> oldTables;
    {
        const DataSet rows = db::Statement(from, tablesSql).open();
        for (int r = 0; r < rows.rowCount(); ++r)
            oldTables.insert(rows.value(r, 0).toString());
    }
    const DataSet newTables = db::Statement(to, tablesSql).open();
    db::Transaction transaction(to);
    transaction.start();
    qint64 copied = 0;
    for (int t = 0; t < newTables.rowCount(); ++t) {
        const QString table = newTables.value(t, 0).toString();
        // Works through the tables of the new schema; one that the old database does not have
        // simply starts empty.
        if (!oldTables.contains(table))
            continue;
        const QStringList oldColumns = columnsOf(from, table);
        // The shared columns, in the order of the new table. With ID, NAME, OLD in the old table
        // and ID, NAME, ADDED in the new one, ID and NAME are copied, and ADDED gets its default
        // or null.
        QStringList columns;
        for (const QString &column : columnsOf(to, table))
            if (oldColumns.contains(column))
                columns << column;
        if (columns.isEmpty())
            continue;
        QStringList names, params;
        // Column i becomes parameter Pi, so the SELECT, the INSERT and the loop below must keep
        // the same order. For ID and NAME the statement ends in VALUES (:P0, :P1). Numbered
        // parameters avoid trouble with column names that need quotes.
        for (int i = 0; i < columns.size(); ++i) {
            names << quoted(columns.at(i));
            params << QStringLiteral(":P%1").arg(i);
        }
        const DataSet rows =
            db::Statement(from, QStringLiteral("SELECT %1 FROM %2")
                                    .arg(names.join(QStringLiteral(", ")), quoted(table)))
                .open();
        db::Statement insert(to, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(quoted(table), names.join(QStringLiteral(", ")),
                                          params.join(QStringLiteral(", "))));
        // Ties the INSERT to the transaction started above, so the rows of all tables are
        // committed together at the end and an error on the way leaves before the commit.
        insert.setTransaction(&transaction);
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (int i = 0; i < columns.size(); ++i)
                insert.setParam(QStringLiteral("P%1").arg(i), rows.value(r, i));
            insert.execute();
        }
        copied += rows.rowCount();
    }
    transaction.commit();
    return copied;
}

// An office database an earlier set-up made, owned by the program's user (who then also owned
// every table and could change or drop them): rebuilt as the owner's, from the schema scripts,
// with every row copied over, while the program's user cannot log in. A logical copy of the
// database as it was is kept in the backup folder first. A logical restore would not do: the
// tables would still belong to the program's user.
void takeOverFromProgramUser(const ServerSetupOptions &options, AdminSession &admin,
                             const db::ConnectionSettings &owner, const SetupReport &report) {
    const QString user = upper(options.user);
    const QString target = QDir(options.folder).filePath(kDatabaseFile);
    report(QStringLiteral("データベース %1 は以前の設定で利用者 %2 の持ち物です。所有者 %3 の"
                          "データベースに移し替えます...")
               .arg(target, user, upper(options.owner)));
    // New logins are shut off before the attachments are counted below. The other way round, a PC
    // could connect between the count and the copy, and what it wrote would be missing in the
    // rebuilt database.
    admin.execute(QStringLiteral("ALTER USER %1 INACTIVE").arg(user),
                  QStringLiteral("利用者 %1 を一時停止できませんでした。").arg(user));
    // Lets the user log in again however the function ends. The exception is held back inside
    // because one leaving a destructor during another failure would end the program; its message
    // is therefore left empty.
    struct Reactivate {
        AdminSession &admin;
        QString user;
        ~Reactivate() {
            try {
                admin.execute(QStringLiteral("ALTER USER %1 ACTIVE").arg(user), QString());
            } catch (const SetupFailure &) {
                // The next run of the set-up activates it again.
            }
        }
    } reactivate{admin, user};

    const QString rebuilt = QDir(options.folder).filePath(QStringLiteral(".vornex-owner.fdb"));
    const QString previous = QDir(options.folder).filePath(QStringLiteral(".vornex-previous.fdb"));
    // A rebuilt file left by an interrupted run would stand in the way of creating the new one.
    QFile::remove(rebuilt);
    try {
        db::Connection old;
        old.open(admin.settings(target));
        // INACTIVE does not end sessions that are already open, so they are counted here. This
        // connection and the server's own system attachments are not counted; the AdminSession is
        // attached to its scratch database and does not appear.
        if (db::Statement(old, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                              "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                              "MON$SYSTEM_FLAG = 0"))
                .singleValue()
                .toInt() > 0)
            throw SetupFailure{QStringLiteral(
                "データベースを使っているパソコンがあります。すべてのパソコンでプログラムを"
                "終了してから、もう一度実行してください（データベースは変更していません）。")};
        // This name does not fit the pattern runServerBackup clears out, so the copy is not
        // removed by the nightly backups, however many follow.
        const QString safety = QDir(options.backupFolder)
                                   .filePath(QStringLiteral("vornex-before-owner-%1.fbk")
                                                 .arg(QDateTime::currentDateTime().toString(
                                                     QStringLiteral("yyyyMMdd-HHmmss"))));
        gbakBackup(admin.settings(target), safety);
        keepAsRoots(safety);
        report(QStringLiteral("移し替える前のデータベースをバックアップしました: %1").arg(safety));

        db::ConnectionSettings fresh = owner;
        // Replaces only the path and keeps the server part: everything before the last colon
        // stays, so "localhost:/data/vornex.fdb" becomes "localhost:/data/.vornex-owner.fdb".
        // Counting from the end also copes with a server address that has colons in it; the path
        // itself must have none.
        fresh.database = owner.database.section(u':', 0, -2) + QLatin1Char(':') + rebuilt;
        createDatabase(options, fresh);
        db::Connection to;
        to.open(fresh);
        const qint64 rows = copyRows(old, to);
        // Both connections are closed before the files are renamed, so the server is not left
        // working on a file that has changed its name.
        to.close();
        old.close();
        report(QStringLiteral("データ %1 行を所有者 %2 のデータベースに写しました。")
                   .arg(rows)
                   .arg(upper(options.owner)));
    } catch (const db::DbError &e) {
        QFile::remove(rebuilt);
        failWithout(e, QStringLiteral("データベースを移し替えられませんでした（元のデータベースは"
                                      "そのままです）。"));
    } catch (...) {
        // Takes the SetupFailures thrown in the block, such as the one for PCs still connected,
        // and passes them on unchanged once the unfinished file is gone.
        QFile::remove(rebuilt);
        throw;
    }
    setOwnership(rebuilt, options.osOwner, 0660);
    // QFile::rename does not replace an existing file, so the old database is first moved to a
    // free name and the new one then takes its place.
    QFile::remove(previous);
    if (!QFile::rename(target, previous) || !QFile::rename(rebuilt, target)) {
        // If the first rename failed, the old database is still in place. If only the second
        // failed, `target` is missing and the old file is moved back.
        if (!QFileInfo::exists(target))
            QFile::rename(previous, target);
        QFile::remove(rebuilt);
        throw SetupFailure{
            QStringLiteral("データベース %1 を置き換えられませんでした（元のデータベースは"
                           "そのままです）。")
                .arg(target)};
    }
    QFile::remove(previous);
    report(QStringLiteral("データベース %1 の所有者を %2 にしました。データはそのままです。")
               .arg(target, upper(options.owner)));
}

} // namespace

// One letter and up to 30 further signs, 31 in all, the length Firebird 3 allows for a name. The
// name goes unquoted into CREATE USER, ALTER USER and GRANT, so "vornex_app" passes while "1user"
// or "a-b" is refused.
bool isPlainUserName(const QString &name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    return plain.match(name).hasMatch();
}

QString generatePassword() {
    static const char alphabet[] =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"; // no look-alikes
    // sizeof counts the closing zero as well: 58 bytes for 57 characters, so bounded gives 0 to
    // 56. The alphabet has no quotes, which matters because the callers put the password between
    // single quotes in SQL.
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
    // Takes the first line that starts with the key and has a value. Comment lines do not match,
    // and an empty assignment is passed over in favour of a later one.
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("ISC_PASSWORD=")))
            continue;
        QString value = line.mid(int(qstrlen("ISC_PASSWORD="))).trimmed();
        // Takes off one pair of equal quotes, so "abc" in quotes gives abc. The length test keeps
        // a value that is a single quote sign from counting as both ends of a pair.
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
            value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// Sets each key to one active line and answers whether `lines` changed. For WireCrypt set to
// Required, the lines "WireCrypt = Enabled" and "wirecrypt=Required" become "WireCrypt = Required"
// and "#wirecrypt=Required". Running it again on the result changes nothing, so the server is not
// restarted for nothing.
bool applyConfigValues(QStringList &lines, const QList<std::pair<QString, QString>> &values) {
    bool changed = false;
    QStringList added;
    for (const auto &[key, value] : values) {
        // The key must be the first thing on the line after blanks, so examples that are commented
        // out do not match and stay as they are. Capitals do not matter in the key; the value is
        // compared exactly.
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
                // Reached for a second active line of the same key, and for each active line when
                // the value is empty. The line is commented out rather than deleted, so its old
                // value can still be read.
                line = QLatin1Char('#') + line;
                changed = true;
            }
        }
        if (!seen && !value.isEmpty())
            added << QStringLiteral("%1 = %2").arg(key, value);
    }
    if (!added.isEmpty()) {
        // Keys without an active line go to the end under one heading. The next run finds them as
        // active lines, so the block is not added twice.
        lines << QString() << QStringLiteral("# Vornex office server (vornex-batch server-setup)")
              << added;
        changed = true;
    }
    return changed;
}

// Grants `user` what is missing on the tables, views, procedures, generators and exceptions, and
// answers the number of single privileges granted. `owner` must be attached as a user who may
// grant on these objects, and `user` must be in capitals as the system tables hold it.
int grantProgramRights(db::Connection &owner, const QString &user) {
    // What each kind of object needs, by its type in RDB$USER_PRIVILEGES.
    struct Kind {
        int type;
        QString grantOn;
        QList<std::pair<QChar, QString>> privileges;
    };
    // The keys must match the numbers in the query below. For a number that is not listed,
    // kinds.value would give an empty list of privileges and the object would be passed over
    // without a message.
    const QMap<int, Kind> kinds = {
        {0,
         {0,
          QString(),
          {{u'S', QStringLiteral("SELECT")},
           {u'I', QStringLiteral("INSERT")},
           {u'U', QStringLiteral("UPDATE")},
           {u'D', QStringLiteral("DELETE")}}}},
        {5, {5, QStringLiteral("PROCEDURE "), {{u'X', QStringLiteral("EXECUTE")}}}},
        {14, {14, QStringLiteral("GENERATOR "), {{u'G', QStringLiteral("USAGE")}}}},
        {7, {7, QStringLiteral("EXCEPTION "), {{u'G', QStringLiteral("USAGE")}}}},
    };
    // Views come with the tables, as both are in RDB$RELATIONS. Procedures inside a package are
    // left out because rights are given on the package as a whole.
    const DataSet objects =
        db::Statement(owner,
                      QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), 0 FROM RDB$RELATIONS "
                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                     "UNION ALL SELECT TRIM(RDB$PROCEDURE_NAME), 5 FROM "
                                     "RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                     "AND RDB$PACKAGE_NAME IS NULL "
                                     "UNION ALL SELECT TRIM(RDB$GENERATOR_NAME), 14 FROM "
                                     "RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                     "UNION ALL SELECT TRIM(RDB$EXCEPTION_NAME), 7 FROM "
                                     "RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
            .open();
    // User type 8 is a user, not a role or another object. Rows with a field name are rights on
    // single columns and do not count as a right on the whole table.
    db::Statement held(owner, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$OBJECT_TYPE, "
                                             "RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES WHERE "
                                             "RDB$USER = :U AND RDB$USER_TYPE = 8 AND "
                                             "RDB$FIELD_NAME IS NULL"));
    held.setParam(QStringLiteral("U"), user);
    const DataSet rows = held.open();
    QSet<QString> has;
    // Each right held becomes a key of type, name and privilege letter, such as "0/ITEM/S" for
    // SELECT on the table ITEM. The test in the loop below must build its keys the same way.
    for (int r = 0; r < rows.rowCount(); ++r)
        has.insert(QStringLiteral("%1/%2/%3")
                       .arg(rows.value(r, 1).toInt())
                       .arg(rows.value(r, 0).toString(), rows.value(r, 2).toString().trimmed()));
    int granted = 0;
    for (int r = 0; r < objects.rowCount(); ++r) {
        const QString name = objects.value(r, 0).toString();
        const Kind &kind = kinds.value(objects.value(r, 1).toInt());
        QStringList missing;
        for (const auto &[code, privilege] : kind.privileges)
            if (!has.contains(QStringLiteral("%1/%2/%3").arg(kind.type).arg(name, QString(code))))
                missing << privilege;
        if (missing.isEmpty())
            continue;
        // One GRANT per object with only the missing rights. When SELECT and INSERT are held on
        // ITEM, it reads GRANT UPDATE, DELETE ON "ITEM" and adds 2 to the count.
        owner.executeImmediate(
            QStringLiteral("GRANT %1 ON %2%3 TO USER %4")
                .arg(missing.join(QStringLiteral(", ")), kind.grantOn, quoted(name), user));
        granted += int(missing.size());
    }
    return granted;
}

bool keepAsRoots(const QString &file) {
    // Does not follow a symbolic link. The checks and changes below go through this one
    // descriptor, so they concern the same file even if the name is given to another one meanwhile
    // in the folder the server can write to.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The conditions run from left to right and stop at the first that fails: only a regular file
    // changes its owner, and the mode is narrowed after that. Without root rights the fchown
    // normally fails and the answer is false.
    const bool taken = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchown(fd, 0, 0) == 0 &&
                       ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return taken;
}

std::optional<QString> readOwnerPassword(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first line counts, without the newline writeOwnerPassword adds. A missing,
    // unreadable or empty file gives the same answer, and runServerSetup then gives the owner a
    // new password.
    const QString password = QString::fromUtf8(f.readLine()).trimmed();
    if (password.isEmpty())
        return std::nullopt;
    return password;
}

// Answers nothing when the password file gives no password; it does not test the login. `server`
// is used as given here, without the adjustment for the listening address that runServerSetup
// makes.
std::optional<db::ConnectionSettings> ownerSettings(const ServerSetupOptions &options) {
    const std::optional<QString> password = readOwnerPassword(options.ownerPasswordFile);
    if (!password)
        return std::nullopt;
    db::ConnectionSettings s;
    s.database = options.server + QLatin1Char(':') + QDir(options.folder).filePath(kDatabaseFile);
    s.user = upper(options.owner);
    s.password = *password;
    return s;
}

// Answers the path of the finished copy, or nothing after reporting why not. `when` only forms the
// name, and `keep` is the number of copies left afterwards, the new one included.
std::optional<QString> runServerBackup(const ServerSetupOptions &options, int keep,
                                       const SetupReport &report, const QDateTime &when) {
    const std::optional<db::ConnectionSettings> owner = ownerSettings(options);
    if (!owner) {
        report(
            QStringLiteral("所有者のパスワードのファイル %1 を読めません。root で実行しているか、"
                           "vornex-batch server-setup を済ませたかを確かめてください。")
                .arg(options.ownerPasswordFile));
        return std::nullopt;
    }
    const QDir folder(options.backupFolder);
    if (!folder.exists()) {
        report(QStringLiteral("バックアップのフォルダー %1 がありません。vornex-batch server-setup "
                              "で作ります。")
                   .arg(options.backupFolder));
        return std::nullopt;
    }
    // Only names of the form the backup gives, in the backup folder: nothing else is touched.
    const QString name =
        QStringLiteral("vornex-%1.fbk").arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString file = folder.filePath(name);
    // The copy is written under this name until it is complete. A backup that breaks off thus
    // never carries the name of a finished one, and the pattern used for clearing out below does
    // not match it.
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    try {
        gbakBackup(*owner, part);
    } catch (const db::DbError &e) {
        QFile::remove(part);
        report(QStringLiteral("バックアップに失敗しました。\n") + e.text());
        return std::nullopt;
    }
    // Two backups in the same second have the same name, and the rename would not replace the
    // earlier one.
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        report(QStringLiteral("バックアップファイルの名前を変更できません: %1").arg(file));
        return std::nullopt;
    }
    // The server's account may not change the finished copy: it belongs to root from now on.
    if (!keepAsRoots(file)) {
        report(
            QStringLiteral("バックアップファイル %1 は通常のファイルではありません。").arg(file));
        return std::nullopt;
    }
    report(QStringLiteral("バックアップしました: %1").arg(file));
    // The time in the name runs from year to second, so sorting by name is sorting by age;
    // reversed, the oldest copy is last. The question marks are escaped because two of them before
    // a hyphen form a trigraph in older C++.
    QStringList copies =
        folder.entryList({QStringLiteral("vornex-\?\?\?\?\?\?\?\?-\?\?\?\?\?\?.fbk")}, QDir::Files,
                         QDir::Name | QDir::Reversed);
    // Comes last, so a failed backup does not cost an older copy. With copies of Monday, Tuesday
    // and Wednesday and `keep` 2, Monday's goes; `keep` 0 or less still leaves the newest.
    // takeLast shortens the list even when a file cannot be removed, so the loop ends.
    while (copies.size() > std::max(1, keep)) {
        const QString old = folder.filePath(copies.takeLast());
        if (QFile::remove(old))
            report(QStringLiteral("古いバックアップを削除しました: %1").arg(old));
    }
    return file;
}

// The numbered steps rely on their order: the restart brings the configuration into force before
// the first login, the folder must exist before AdminSession puts its scratch database there, the
// owner must exist before the database, and the database before the rights.
ServerSetupResult runServerSetup(const ServerSetupOptions &given,
                                 const AdminPassword &adminPassword, const SetupReport &report) {
    ServerSetupOptions options = given;
    // The system's server listening on one address of the office network no longer answers on
    // "localhost": the set-up reaches it where it listens.
    if (options.server == QLatin1String("localhost")) {
        // An address with colons is put in brackets, since a colon also separates the server from
        // the path. An explicitly given server other than "localhost" is used unchanged, including
        // its port.
        if (!options.listen.isEmpty())
            options.server = options.listen.contains(u':')
                                 ? QLatin1Char('[') + options.listen + QLatin1Char(']')
                                 : options.listen;
        // 3050 is Firebird's usual port and is left out. With port 3051 and no listening address
        // the server becomes "localhost/3051".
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
    // Filled in before the first check, so the caller gets the user and the connection string even
    // when the set-up fails. Whether they can be used is told by `ok`.
    result.connectionString = host + QLatin1Char(':') + target;
    try {
        // The names are checked before anything is installed or written. They are compared in
        // capitals, so "sysdba" is refused as well, and the owner and the program's user cannot
        // differ only in their letters' case.
        if (!isPlainUserName(options.user))
            throw SetupFailure{QStringLiteral("利用者名 %1 は使えません。英字で始まる英数字と _ "
                                              "（31 文字まで）にしてください。")
                                   .arg(options.user)};
        if (user == QLatin1String("SYSDBA"))
            throw SetupFailure{QStringLiteral(
                "SYSDBA は管理者です。プログラム用には別の利用者名を指定してください。")};
        if (!isPlainUserName(options.owner) || upper(options.owner) == QLatin1String("SYSDBA") ||
            upper(options.owner) == user)
            throw SetupFailure{
                QStringLiteral("データベースの所有者 %1 は使えません。SYSDBA でもプログラム用の"
                               "利用者でもない、英字で始まる英数字と _ の名前にしてください。")
                    .arg(options.owner)};

        // 1. The package and the service.
        if (options.manageService)
            result.changed |= ensureService(report);
        else
            report(
                QStringLiteral("パッケージとサービスは確認しません（サービスを管理しない指定）。"));

        // 2. The server's configuration.
        QStringList lines = readLines(options.configFile);
        // DatabaseAccess is the reason the scratch, source and rebuilt databases are all placed in
        // options.folder: the server opens none elsewhere. An empty `listen` removes the active
        // RemoteBindAddress line, and the server then accepts connections on all its addresses.
        const bool configChanged = applyConfigValues(
            lines,
            {{QStringLiteral("WireCrypt"), QStringLiteral("Required")},
             {QStringLiteral("AuthServer"), QStringLiteral("Srp256")},
             {QStringLiteral("DatabaseAccess"), QStringLiteral("Restrict ") + options.folder},
             {QStringLiteral("RemoteBindAddress"), options.listen},
             {QStringLiteral("RemoteServicePort"), QString::number(options.port)}});
        const QString where = options.listen.isEmpty()
                                  ? QStringLiteral("このパソコンのすべてのアドレス")
                                  : options.listen;
        if (configChanged) {
            writeLines(options.configFile, lines);
            report(QStringLiteral("サーバーの設定 %1 を書き換えました: 通信の暗号化は必須、"
                                  "認証は Srp256、開けるデータベースは %4 の中だけ、受付は %2 の"
                                  "ポート %3。")
                       .arg(options.configFile, where)
                       .arg(options.port)
                       .arg(options.folder));
            result.changed = true;
        } else {
            report(QStringLiteral("サーバーの設定: 通信の暗号化は必須、認証は Srp256、"
                                  "開けるデータベースは %3 の中だけ、受付は %1 のポート %2"
                                  "（変更なし）。")
                       .arg(where)
                       .arg(options.port)
                       .arg(options.folder));
        }
        if (options.manageService) {
            // A run that changes nothing leaves a running server alone, so the PCs keep their
            // connections.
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
        // 0770 gives the server's account and its group full access and others none, so other
        // accounts cannot reach the database file by its path.
        if (setOwnership(options.folder, options.osOwner, 0770)) {
            report(QStringLiteral("フォルダー %1 をサーバー（%2）の持ち物にしました。")
                       .arg(options.folder, options.osOwner));
            result.changed = true;
        }
        // The server's backups: the server writes a copy there, root then takes it over; in a
        // folder with the sticky bit the server's account cannot remove or replace root's files.
        if (!QFileInfo(options.backupFolder).isDir()) {
            if (!QDir().mkpath(options.backupFolder))
                throw SetupFailure{
                    QStringLiteral("フォルダー %1 を作れません。").arg(options.backupFolder)};
            report(QStringLiteral("バックアップのフォルダー %1 を作りました。")
                       .arg(options.backupFolder));
            result.changed = true;
        }
        if (setBackupFolderOwnership(options.backupFolder, options.osOwner))
            result.changed = true;
        if (!options.backupCronFile.isEmpty() && !options.batchExecutable.isEmpty())
            result.changed |= ensureBackupCron(options, report);

        // 4. The owner, used only here, and the program's user.
        const std::optional<QString> sysdba = adminPassword();
        if (!sysdba)
            throw SetupFailure{QStringLiteral(
                "SYSDBA のパスワードを読めません。Debian では /etc/firebird/3.0/SYSDBA.password "
                "にあります（dpkg-reconfigure firebird3.0 で設定し直せます）。")};
        // Lives until the end of the try block, so steps 4 and 5 share one attachment, and its
        // scratch database is removed on success and on failure.
        AdminSession admin(options, *sysdba);
        std::optional<QString> password;
        // Only users of the Srp plugin count, the one the CREATE USER below names. The same name
        // under another plugin does not let the program log in with Srp.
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
            // `password` stays empty here: an existing password cannot be read back from the
            // server, so the result has none to show.
            report(QStringLiteral("データベースの利用者 %1: 作成済みです。").arg(user));
        }
        // An earlier set-up let the program's user create databases.
        if (admin.count(QStringLiteral("SELECT COUNT(*) FROM SEC$DB_CREATORS WHERE SEC$USER = :U "
                                       "AND SEC$USER_TYPE = 8"),
                        user) != 0) {
            admin.execute(
                QStringLiteral("REVOKE CREATE DATABASE FROM USER %1").arg(user),
                QStringLiteral("利用者 %1 のデータベース作成の権限を外せませんでした。").arg(user));
            report(QStringLiteral("利用者 %1 からデータベースを作る権限を外しました。").arg(user));
            result.changed = true;
        }
        const QString owner = upper(options.owner);
        std::optional<QString> ownerPassword = readOwnerPassword(options.ownerPasswordFile);
        if (admin.count(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = :U "
                                       "AND SEC$PLUGIN = 'Srp'"),
                        owner) == 0) {
            ownerPassword = generatePassword();
            // The file is written before the user is created. If it cannot be written, the server
            // is still unchanged; if CREATE USER fails, the next run finds no such user and starts
            // over with a new password.
            writeOwnerPassword(options.ownerPasswordFile, *ownerPassword);
            admin.execute(QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp")
                              .arg(owner, *ownerPassword),
                          QStringLiteral("利用者 %1 を作れませんでした。").arg(owner));
            report(QStringLiteral("データベースの所有者 %1 を作りました（パスワードは %2、root "
                                  "だけが読めます）。")
                       .arg(owner, options.ownerPasswordFile));
            // The owner exists, but the file gives no password or one the server refuses. Nobody
            // has to type the owner's password, so a new one is simply set; the file is again
            // written first, and a failed ALTER USER is made good by the next run in the same way.
            result.changed = true;
        } else if (!ownerPassword || !admin.canLogin(owner, *ownerPassword)) {
            ownerPassword = generatePassword();
            writeOwnerPassword(options.ownerPasswordFile, *ownerPassword);
            admin.execute(
                QStringLiteral("ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp")
                    .arg(owner, *ownerPassword),
                QStringLiteral("利用者 %1 のパスワードを変えられませんでした。").arg(owner));
            report(QStringLiteral("データベースの所有者 %1 に新しいパスワードを付けました（%2）。")
                       .arg(owner, options.ownerPasswordFile));
            result.changed = true;
        } else {
            report(QStringLiteral("データベースの所有者 %1: 作成済みです。").arg(owner));
        }
        // createDatabase and the restore in moveDatabase log in as the owner, and Firebird lets an
        // ordinary user create a database only with this right.
        if (admin.count(QStringLiteral("SELECT COUNT(*) FROM SEC$DB_CREATORS WHERE SEC$USER = :U "
                                       "AND SEC$USER_TYPE = 8"),
                        owner) == 0) {
            admin.execute(
                QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(owner),
                QStringLiteral("利用者 %1 にデータベース作成の権限を付けられませんでした。")
                    .arg(owner));
            result.changed = true;
        }
        // Takes over the server part and path from the administrator's settings, then replaces
        // user and password, so the database made or opened with it is the owner's.
        db::ConnectionSettings ownerConnection = admin.settings(target);
        ownerConnection.user = owner;
        ownerConnection.password = *ownerPassword;

        // 5. The office database, owned by the owner.
        if (QFileInfo::exists(target)) {
            QString current;
            {
                // The braces end this connection before takeOverFromProgramUser runs. That
                // function counts the other attachments to the database and would take this one
                // for a PC still at work.
                db::Connection connection;
                try {
                    connection.open(admin.settings(target));
                    current = db::Statement(connection,
                                            QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE"))
                                  .singleValue()
                                  .toString()
                                  .trimmed();
                } catch (const db::DbError &e) {
                    failWithout(e, QStringLiteral("データベース %1 を開けません。").arg(target));
                }
            }
            // Three cases: the program's user as owner leads to a rebuild, a third owner stops the
            // set-up without touching the file, and the right owner means nothing is left to do.
            if (current.compare(user, Qt::CaseInsensitive) == 0) {
                // Set up by an earlier set-up, which made the program's user the owner.
                takeOverFromProgramUser(options, admin, ownerConnection, report);
                result.changed = true;
            } else if (current.compare(owner, Qt::CaseInsensitive) != 0) {
                throw SetupFailure{
                    QStringLiteral(
                        "データベース %1 の所有者は %2 で、%3 ではありません。"
                        "このファイルを別の場所へ移してから、--from でそのファイルを"
                        "指定してもう一度実行してください（%3 の持ち物として移し直します）。")
                        .arg(target, current, owner)};
            } else {
                report(QStringLiteral("データベース %1: 作成済みです（所有者 %2）。")
                           .arg(target, owner));
            }
            if (!options.from.isEmpty())
                report(
                    QStringLiteral("データベースがあるため、%1 は移しません。").arg(options.from));
        } else {
            if (options.from.isEmpty()) {
                createDatabase(options, ownerConnection);
                report(QStringLiteral("データベース %1 を作りました（所有者 %2）。")
                           .arg(target, owner));
            } else {
                moveDatabase(options, admin, ownerConnection);
                report(
                    QStringLiteral("データベース %1 を %2 に移しました（所有者 %3）。元のファイル"
                                   "はそのまま残っています。")
                        .arg(options.from, target, owner));
            }
            result.changed = true;
        }
        if (setOwnership(target, options.osOwner, 0660))
            result.changed = true;

        // 6. The program's user's rights, for every object of the schema as it is now.
        {
            db::Connection connection;
            int granted = 0;
            try {
                // Logs in as the owner, who may grant rights on the objects it owns. This step
                // runs for an existing database too, so objects added to the schema since the last
                // run get their rights.
                connection.open(ownerConnection);
                granted = grantProgramRights(connection, user);
            } catch (const db::DbError &e) {
                failWithout(e,
                            QStringLiteral("利用者 %1 に権限を付けられませんでした。").arg(user));
            }
            if (granted > 0) {
                report(QStringLiteral("利用者 %1 に表・ビュー・プロシージャの権限を %2 件付けまし"
                                      "た（読み書きと実行だけ）。")
                           .arg(user)
                           .arg(granted));
                result.changed = true;
            } else {
                report(QStringLiteral("利用者 %1 の権限: 付与済みです。").arg(user));
            }
        }

        // Reached only when no step has failed. The password is set only when it was made in this
        // run, for a new user or on request, and is the one to enter on the PCs.
        result.generatedPassword = password;
        result.ok = true;
    } catch (const SetupFailure &failure) {
        // Failures end here as a report and do not reach the caller as exceptions. `changed` keeps
        // what the earlier steps have set, so it can be true although `ok` was not set.
        report(failure.message);
    } catch (const db::DbError &e) {
        report(QStringLiteral("データベースの処理に失敗しました。\n") + e.text());
    }
    return result;
}

} // namespace vornex::setup
