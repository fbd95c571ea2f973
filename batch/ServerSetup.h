#pragma once

// The set-up of the office's server PC (`vornex-batch server-setup`, run as root on Debian 12):
// the Firebird server installed and enabled; two database users: the owner of the office
// database, used only on the server PC (the set-up, the dated upgrades, the backups), and the
// program's user of the PCs, which may only read and write the rows of the program's tables and
// views and run its procedures; the office database in a folder the server owns; the server's
// configuration requiring encrypted traffic, opening databases in that folder only and
// listening where the office needs it. Every step looks first and changes only what differs, so
// a second run changes nothing and says so.
//
// The program's user's generated password is held in memory only: it is handed back once in the
// result for the administrator to read off the screen, never logged, never written to a file.
// The owner's generated password is kept in a file only root can read, on the server PC.

#include <QString>
#include <QStringList>

#include <QDateTime>

#include <functional>
#include <optional>

namespace vornex::db {
class Connection;
struct ConnectionSettings;
} // namespace vornex::db

namespace vornex::setup {

struct ServerSetupOptions {
    // The server's configuration file.
    QString configFile = QStringLiteral("/etc/firebird/3.0/firebird.conf");
    // The server as the setup reaches it on this machine, as a connection string names it
    // before ":path": "localhost", or "localhost/3051".
    QString server = QStringLiteral("localhost");
    // The address the server listens on for the office: empty for every address of the PC, or
    // one address of its office network ("192.168.1.10").
    QString listen;
    int port = 3050;
    // The folder of the office database, owned by osOwner; the database is "vornex.fdb" in it.
    QString folder = QStringLiteral("/var/lib/vornex");
    // The operating-system account the server runs as (Debian's "firebird"): owner of the folder
    // and the database file. Empty: ownership is left as it is.
    QString osOwner = QStringLiteral("firebird");
    // The program's database user.
    QString user = QStringLiteral("VORNEX");
    // The database user that owns the office database, used only on this PC.
    QString owner = QStringLiteral("VORNEX_OWNER");
    // Where the owner's password is kept: readable by root only, in a folder of root's.
    QString ownerPasswordFile = QStringLiteral("/etc/vornex/owner.password");
    // The folder of the server's backups, owned by osOwner; nothing else is written there.
    QString backupFolder = QStringLiteral("/var/backups/vornex");
    // The cron file that runs `server-backup` every night, and the vornex-batch it runs. Either
    // empty: no cron file is written (the command writes it for the system's own server).
    QString backupCronFile;
    QString batchExecutable;
    // A database to move into the folder (an older office database copied onto the server),
    // used only when the folder holds no database yet. Empty: a new database is created.
    QString from;
    // The folder of the schema scripts (make_table.sql ...), for a new database.
    QString schemaFolder;
    // Install the package, enable and restart the service (systemctl). Off where the server is
    // not the system's own (the tests' private server): those steps are skipped and said so.
    bool manageService = true;
    // Give the program's user a new generated password even when it exists already.
    bool newPassword = false;
    // The name by which the office PCs reach this PC, for the connection string shown at the
    // end. Empty: the host name of this PC.
    QString hostName;
};

struct ServerSetupResult {
    bool ok = false;
    // True when the run changed anything (the configuration, the user, the database).
    bool changed = false;
    // What each PC needs: "host:/var/lib/vornex/vornex.fdb" and the user.
    QString connectionString;
    QString user;
    // Set only when this run gave the user a password (new user, or a new password): to be shown
    // once to the administrator.
    std::optional<QString> generatedPassword;
};

// Where the setup reports each step: one line of Japanese text per call.
using SetupReport = std::function<void(const QString &line)>;

// SYSDBA's password on the server, asked for after the package step (which may install the
// server and with it Debian's password file); nothing when it cannot be had.
using AdminPassword = std::function<std::optional<QString>()>;

// Runs the setup. Failures are reported
// through `report` (with what to do) and answer ok = false; steps done before stay done and a
// second run goes on from there.
ServerSetupResult runServerSetup(const ServerSetupOptions &options,
                                 const AdminPassword &adminPassword, const SetupReport &report);

// The server's configuration: `lines` with each key of `values` set. An active line of the key
// (Firebird's keys are case-insensitive) is rewritten when its value differs, the later ones of
// the same key are commented out; a key without an active line is added at the end under one
// comment. Answers whether anything changed.
bool applyConfigValues(QStringList &lines, const QList<std::pair<QString, QString>> &values);

// SYSDBA's password from Debian's "/etc/firebird/3.0/SYSDBA.password" (lines
// ISC_PASSWORD=..., optionally quoted); nothing when the file cannot be read or has none.
std::optional<QString> readDebianAdminPassword(const QString &file);

// The rights the program's user needs, on the database of `owner` (attached as its owner):
// SELECT, INSERT, UPDATE and DELETE on every table and view of the schema, EXECUTE on every
// procedure, USAGE on every generator and exception. Only the missing ones are granted, so a
// table a dated upgrade added gets them the next time; answers how many were granted. Throws
// db::DbError.
int grantProgramRights(db::Connection &owner, const QString &user);

// The owner's password from its file (the first line); nothing when it cannot be read.
std::optional<QString> readOwnerPassword(const QString &file);

// The office database as the owner reaches it on the server PC, with the owner's password from
// its file; nothing when the file cannot be read.
std::optional<db::ConnectionSettings> ownerSettings(const ServerSetupOptions &options);

// The server's backup (`vornex-batch server-backup`): a logical copy of the office database
// made by the owner into the backup folder as "vornex-<yyyyMMdd-HHmmss>.fbk", never anywhere
// else; the copies beyond the newest `keep` are removed. Answers the new copy, or nothing when
// it failed (said through `report`).
std::optional<QString> runServerBackup(const ServerSetupOptions &options, int keep,
                                       const SetupReport &report,
                                       const QDateTime &when = QDateTime::currentDateTime());

// A copy the server wrote into the backup folder made root's, mode 0600, so that the server's
// account can neither change nor read it. Only a regular file is taken, never what a link points
// to. Answers whether it was.
bool keepAsRoots(const QString &file);

// A password of 24 letters and digits from the system's random source.
QString generatePassword();

// True for a user name the setup accepts: a letter, then letters, digits or "_", at most 31.
bool isPlainUserName(const QString &name);

} // namespace vornex::setup
