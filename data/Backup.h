#pragma once

// Physical backups of the database through Firebird's service manager (nbackup, level 0), their
// restore, and the numbered backup generations the exit of the main menu keeps beside the
// database file. The data module's own operations, TDM::DataBackup and TDM::DataRestore, are
// defined in Backup.cpp on top of what this header declares.
//
// A local database file is backed up and restored by the embedded engine in this process
// ("service_mgr"), also while the program's own attachment is open; a database on a server by
// that server's service manager ("host:service_mgr", "host/port:service_mgr"), which reads and
// writes the files on the server's side, with the user and password of the connection.

#include "Connection.h"

#include <QDateTime>
#include <QString>

namespace vornex {

class TDM;

// Where the service manager that must handle a database is, and how it names the file.
struct ServiceTarget {
    // "service_mgr" for a local file (the embedded engine), else the server's service manager:
    // "dbhost:service_mgr", "dbhost/3051:service_mgr", "inet://dbhost:3051/service_mgr".
    QString serviceManager;
    // The database file as that engine sees it: the connection string without its host part.
    QString databasePath;
    // True for a local file, opened by the engine in this process.
    bool embedded = true;
    // True when the file is on this machine: a local file, or a server named "localhost",
    // "127.0.0.1" or "::1". Only then can this program remove or rename files beside it.
    bool onThisMachine = true;
};

// The service target of a connection string ("/data/x.fdb", "dbhost:/data/x.fdb",
// "localhost/3051:/data/x.fdb", "inet://dbhost:3051//data/x.fdb", "[::1]:/data/x.fdb"). The
// path keeps its case: the file systems the server may use are case-sensitive.
ServiceTarget serviceTargetFor(const QString &database);

// Makes a full physical copy (nbackup level 0) of the database of `settings` (its connection
// string, user and password) into `backupFile`, a path as the engine that makes it sees it.
// Another attachment to the database may stay open meanwhile. Throws db::DbError with the
// service's error. The caller makes sure the file can be created (its folder exists, no file of
// that name): nbackup refuses to overwrite a file, and when it cannot create its file Firebird
// 3.0 closes file descriptor 0 of the engine's process (this program's, or a server's listening
// socket, which stops that server from accepting connections).
void nbackupDatabase(const db::ConnectionSettings &settings, const QString &backupFile);

// Ends the backup mode a backup left behind when it was cut off while copying (the program
// killed over an embedded database, the server killed over a shared one): the database then keeps
// every change in its ".delta" file beside it, and every later backup fails ("already in the
// physical backup mode"). Merges the changes back and answers true when it did; false when the
// database was not in that mode, or when another attachment exists, which may be a backup still
// running (on a server only: the embedded engine gives the file to this process alone), or when
// the user of a server's database is not its owner (mayManageDatabase). Throws db::DbError.
bool endInterruptedBackup(db::Connection &connection);

// A logical copy (gbak) of the database of `settings` into `backupFile`, and the database of
// `settings` created from such a copy. Unlike the physical copy, a restored database belongs to
// the user who restores it: this is how a database changes its owner. Paths as the engine that
// runs the service sees them; the restore never overwrites a database. Throw db::DbError.
void gbakBackup(const db::ConnectionSettings &settings, const QString &backupFile);
void gbakRestore(const db::ConnectionSettings &settings, const QString &backupFile);

// Creates the database file of `settings` from the level 0 copy `backupFile`. The database file
// must not exist (nbackup never overwrites one); nobody may be attached to it meanwhile. Throws
// db::DbError with the service's error.
void nrestoreDatabase(const db::ConnectionSettings &settings, const QString &backupFile);

// Walks every page of the database of `settings` with the engine's validation (the online
// validation of the service manager; nobody else need be attached) and answers the lines that
// report damage, empty for a sound database. Throws db::DbError when the validation cannot run
// (a file that is no database at all).
QStringList validateDatabase(const db::ConnectionSettings &settings);

// `path` with the extension of its file name replaced by `extension` (which brings its own dot,
// or is any text such as "_"); a name without an extension gets it appended. A dot in a folder
// name is not an extension.
QString changeFileExt(const QString &path, const QString &extension);

// The name DataBackup gives a backup without a name: `databasePath` with its extension replaced
// by "_", then `repoPath`, "_bk_", the time as "yyyyMMddHHmmss" and ".fbk"
// ("/data/x.fdb", "report" -> "/data/x_report_bk_20240517093000.fbk").
QString timestampedBackupName(const QString &databasePath, const QString &repoPath,
                              const QDateTime &when);

// "dbbackup(<generation>).fbk": generation 1 is the newest.
QString backupGenerationFileName(int generation);

// The number of generations kept: the control setting ctl::BackupSedai, rounded, held inside 1
// to 10.
int backupGenerationCount(TDM &dm);

// The backup rotation of the main menu's exit, in the folder of the database file: makes the new
// copy as "dbbackup(new).fbk" with DataBackup and checks it (CheckBackupFile; for a local
// database, when "Backup"/"Validated" of vornex.ini is a week old or missing, also restored as
// "dbbackup(check).fdb", validated and removed, and the day noted); only then deletes
// the generations from 10 down to N (backupGenerationCount), renames N-1 ... 1 one number up and
// renames the new copy to generation 1, whose name it answers. Afterwards at most N generations
// exist, 1 the newest. A failed or bad copy, or a generation that cannot be deleted or renamed,
// raises VornexError with the clerk's message ("バックアップを作成できませんでした。" and the
// reason); the new copy is removed and the generations stay as they were. For a database on a
// server the folder is the server's: the files can be handled only when the server is this machine,
// which is the only case the exit backs up.
QString BackupRotation(TDM &dm);

// Whether the user of `connection` may back the database up and change its schema: its owner or
// the administrator. On an office server the program's user is neither: the server's backups and
// dated upgrades are its owner's, on the server PC. A database the connection cannot tell about
// counts as not.
bool mayManageDatabase(db::Connection &connection);

// Whether the exit of the main menu backs the database up on this PC: a database file of this PC,
// or a database of a server on this PC opened by its owner. The program's user of an office
// server cannot, and is not asked: the server backs up its database itself.
bool BacksUpOnExit(TDM &dm);

// Whether `file` is a whole copy of a database made by the physical backup: its header page
// (page type, a sane page size, a Firebird on-disk structure), whole pages, and at least
// `minimumPages` of them. Answers the clerk's reason when it is not, empty when it is.
QString CheckBackupFile(const QString &file, qint64 minimumPages);

} // namespace vornex
