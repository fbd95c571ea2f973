#pragma once

// The data module: the program's one database connection and transaction, its two ini files,
// the SQL error report, the schema creation and check, and the control settings kept in C30.

#include "Connection.h"
#include "ControlKeys.h"
#include "DataSet.h"
#include "DbError.h"
#include "IniFile.h"
#include "ScriptRunner.h"
#include "Statement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vornex {

// Asks the user for the file of the database to create or adopt when none can be opened. The
// program shows a save-file dialog; tests answer from a script.
class DatabaseFileChooser {
public:
    virtual ~DatabaseFileChooser() = default;
    // Offers `proposedPath` (its folder as the starting folder, its file name as the proposed
    // name, "*.fdb" files listed) and answers the file the user chose, which may or may not
    // exist yet, or nothing when the user cancelled.
    virtual std::optional<QString> chooseDatabaseFile(const QString &proposedPath) = 0;
};

struct TDMOptions {
    // Where "vornex.ini", the report-set ini, "Error.SQL", the default database and the schema
    // scripts are. Empty: programDir().
    QString programDir;
    // Asked by makedb. None: every question is answered as cancelled.
    std::shared_ptr<DatabaseFileChooser> chooser;
    // How long a statement waits for a row another transaction holds. None: "database" /
    // "LockTimeout" of vornex.ini, 5 seconds when that is absent.
    std::optional<int> lockTimeoutSeconds;
    // The executable's name without folder and extension: it names the default database
    // (<program folder>/<name>.fdb) and decides, when "vornex", that a run without a database
    // ends (TerminateRequested). Empty: the running executable's name.
    QString executableName;
};

// The data module. Creating it opens "vornex.ini" and connects (ChangeDB); destroying it writes
// the shutdown values into "vornex.ini" (shutdown()). Not for use from several threads.
//
// The program makes one and installs it as the global DM (ScopedDM); tests make their own on a
// database of their own and install it for the test's duration, since record classes reach the
// connection through DM.
class TDM {
public:
    explicit TDM(TDMOptions options = {});
    // Runs shutdown() unless it ran already; errors writing the ini file are dropped here.
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // --- Configuration -----------------------------------------------------------------------

    // "vornex.ini" in the program folder; open from creation until shutdown().
    std::unique_ptr<IniFile> ini;
    // The report-set file: the program folder + RepoPath + ".ini" (re-opened by ChangeDB).
    std::unique_ptr<IniFile> ini2;
    // User name, "@", computer name: the register and creator of every stored row.
    QString MyNameIs;
    // "System" / "ReportPath" in lower case; it also names the report-set file.
    QString RepoPath;
    // True from creation until a first connection attempt succeeds; stays true when the
    // database had to be chosen or created through makedb. The main menu clears it after the
    // initial settings.
    bool SystemInitialize = true;
    // Set by ChangeDB when no database could be opened even after makedb and the executable is
    // named "vornex": the program must end without showing its menu. Never acted on here.
    bool TerminateRequested = false;
    // The clerk's message of the last failed connection attempt of ChangeDB (why the database
    // could not be opened: missing, in use by another program, server unreachable ...); empty
    // after a successful one. The program shows it when it has to end for want of a database.
    QString ConnectFailure;

    // --- Database objects (in this order: the connection outlives its statements) -----------

    db::Connection FDConnection1;
    // The one transaction of the program: saves start and commit it around their writes;
    // statements run while it is not active commit on their own.
    db::Transaction &FDTransaction1;
    // Runs the schema scripts on FDConnection1 / FDTransaction1.
    db::ScriptRunner FDScript1;

    // Runs the read `sql` on the module's work statement and answers whether it succeeded
    // (a database error answers false); the statement is freed either way. The dated upgrades
    // probe with it.
    bool Probe(const QString &sql);
    // Frees the prepared forms of the module's own statements: a prepared statement keeps the
    // objects it reads from being dropped or altered (the drop steps and the upgrade scripts).
    void ReleaseWorkStatements();

    // Closes the connection, re-reads the report folder (re-opening ini2), the database name
    // ("database"/"DatabaseName", default DefaultDatabaseName()) and the user
    // ("database"/"UserName", default "SYSDBA"; the password comes from the credential store
    // under "database/" + user), connects and runs ChkDB. When that fails with any error, asks
    // makedb for a database and connects once more (no ChkDB then). When that fails too, the
    // connection stays closed and TerminateRequested is set if the executable is "vornex".
    // A database on a server is never replaced that way: when it cannot be opened the
    // connection stays closed, ServerUnreachable is set and vornex.ini is left as it is, for the
    // program to offer another try, the connection settings or the end (ConnectFailure says
    // why). Shows no message. Answers whether the connection is open.
    bool ChangeDB();
    // Set by ChangeDB when the database configured on a server could not be opened; cleared by
    // the next attempt.
    bool ServerUnreachable = false;

    // The host of a connection string: the text before the first colon for a database on a
    // server ("dbhost:/data/x.fdb", "dbhost/3050:/data/x.fdb" answers "dbhost/3050",
    // "srv:C:\db\a.fdb"), the authority of an "inet://host:port/path" URL, the address inside
    // the brackets of "[::1]:/path"; "Localhost" for a local file (a path without a colon, a
    // Windows drive letter "C:\db\a.fdb", a colon inside a path "/data/a:b.fdb") and for an
    // empty text. Whether a string names a server is decided exactly as the connection decides
    // it (db::isRemoteDatabase).
    static QString GetHost(const QString &DB);

    // Re-reads "System"/"ReportPath" into RepoPath (lower case) and answers the report folder
    // relative to the program folder: RepoPath when such a folder exists, matched without regard
    // to case and answered as spelled on disk, else "Report". Never fails.
    QString GetRepoPath();

    // The "Database" connection parameter: the connection string of the last connection
    // attempt.
    QString DatabaseParam() const { return databaseParam_; }
    // The connection parameters in the form name=value for the installation description of the
    // action log, without the password.
    QStringList ConnectionParamsForLog() const;
    // <program folder>/<executable name>.fdb: the database beside the executable.
    QString DefaultDatabaseName() const;
    QString ProgramFolder() const { return programFolder_; }

    // Writes the report of a failed statement to "Error.SQL" in the program folder (UTF-8 with
    // byte-order mark, CR LF): the time, the message `s`, the SQL, the parameters with their
    // values, and the SQL with each ":NAME" replaced by the quoted value; then the same lines to
    // the action log between two lines of fifty "=" and a line "-- SQL ERROR --". Never shows
    // or raises anything. The SQL and parameters come from the statement, or from the DbError,
    // which carries those of the statement that failed.
    void SqlLogOutput(const db::Statement &sq, const QString &s);
    void SqlLogOutput(const db::DbError &error, const QString &s);
    void SqlLogOutput(const QString &sql, const QList<db::ParameterValue> &parameters,
                      const QString &s);

    // Gives CDS2 the columns of CDS1 when it has none yet (text columns keep their size, double
    // and decimal columns become double columns, others keep their type with size 0) and
    // removes its rows.
    static void CDS_INIT(const DataSet &CDS1, DataSet &CDS2);
    // Appends every row of CDS1 to CDS2, value by value by position; a value going into a
    // double column becomes a double.
    static void CDS_COPY(const DataSet &CDS1, DataSet &CDS2);

    // Writes back "database"/"DatabaseName", "database"/"Server" (default: GetHost of the
    // database name), "System"/"ReportPath" (default "Report"), writes "User"/"User@Host"
    // (MyNameIs) and "User"/"LastAccess" (today, "yyyy/MM/dd"), then releases ini and ini2.
    // Runs once; later calls do nothing. Raises VornexError when vornex.ini cannot be written.
    void shutdown();

    // --- Schema ------------------------------------------------------------------------------

    // Runs after every successful connection: when "SELECT * FROM M10v ROWS 1 TO 1;" fails,
    // drops indexes, views, procedures and triggers, adds missing audit columns to C10, M10,
    // M20, M30, M40, M50, T10, T11, T20, T30, T40 (ensureAuditColumns), and runs the schema
    // steps of indexes, views and procedures. Errors of that rebuild reach the caller.
    void ChkDB();
    // Asks the chooser for the database file, proposing `path`. Cancelled: answers `path` and
    // changes nothing. A chosen file that does not exist is created (page size 4096, character
    // set SJIS_0208, through the connection, which stays attached to it) and filled by the
    // schema steps of tables, procedures, views and indexes. The chosen file is then written to
    // "database"/"DatabaseName" and answered. Any error while creating answers an empty text
    // and writes nothing.
    QString makedb(const QString &path);
    // Schema steps: the drop step of the kind, then its script ("make_table.sql",
    // "make_index.sql", "make_view.sql", "make_procedure.sql", see ScriptPath) in
    // FDTransaction1, committed; a database error in the script rolls it back silently (noted in
    // the action log); a missing script leaves just the drop. FDTransaction1 must not be active.
    void makeFBTble();
    void makeFBIndex();
    void makeFBView();
    void makeFBProcedures();
    // Drop steps: every user table / every index not named "RDB..." / every user view (in
    // descending name order) / every procedure with parameters and every trigger with a
    // dependency not named "CHECK_...". One DROP per object, each committed on its own; a
    // refused drop is skipped.
    void DropFBTable();
    void DropFBIndex();
    void DropFBView();
    void DropFBProcedures();
    // Gives `table` the six audit columns (<table>_HISTORY, _UPDATE, _REGISTER, _SYSINFO,
    // _CREATES, _CREATER) when "SELECT <table>_HISTORY FROM <table> ROWS 1 TO 1;" fails, each
    // ALTER committed on its own, and stamps existing rows with 'FERNCROFT INC.' as register and
    // creator. The record base calls this for its table. Raises the DbError of the first
    // statement that fails (a table that does not exist).
    void ensureAuditColumns(const QString &table);
    // Where a schema script is: the program folder, then its "schema" subfolder; empty when in
    // neither.
    QString ScriptPath(const QString &fileName) const;

    // --- Backup and restore (Backup.cpp) ------------------------------------------------------

    // Backs the database of the "Database" parameter up through the service manager as a full
    // physical copy (nbackup level 0) while the connection stays open, and answers the backup
    // file's name, also when the backup failed. The name: `bkname` with the extension ".fbk"
    // (a bare file name placed in the database's folder), or without a name
    // timestampedBackupName of the database path, RepoPath (re-read) and the time. When the
    // file is on this machine, an existing file of that name is replaced and a missing folder
    // fails the backup before the engine is asked; on a server elsewhere, where neither can be
    // seen, a given name gets "_" and the time before ".fbk". A database error is not raised: it
    // leaves "Backupslor.txt" in the program folder (host, database, backup file, user,
    // protocol; never the password) and a line in the action log, and shows nothing.
    QString DataBackup(const QString &bkname = QString());
    // Why the last DataBackup failed, for the clerk; empty after one that succeeded.
    QString BackupFailure;
    // Closes the connection, restores the nbackup file `src` (a path as the engine that restores
    // sees it: on the server for a database on a server) into the database of the "Database"
    // parameter and connects again; answers true when restored and connected. A backup file on
    // this machine that is not a whole copy (CheckBackupFile) is refused before anything is
    // touched. A local database file is replaced only once the restore succeeded, and kept as
    // "<file>.before-restore"; a database on a server is never replaced (the server refuses an
    // existing file). A failure shows
    // "データベースリストアに失敗しました[<error text>]" and answers false; the connection is
    // opened again in any case (when that fails too it stays closed).
    bool DataRestore(const QString &src);

    // --- Control settings (C30) --------------------------------------------------------------
    // Keys are lower-cased. Reads never raise for database errors: they write Error.SQL and
    // answer the default. A read of a missing key stores the default (not GetCtlMem).

    // The live text; an empty or Null text answers the default.
    QString GetCtlStr(const QString &key, const QString &defaultValue);
    // The live number; a Null number and the stored marker -99 answer the default.
    double GetCtlNum(const QString &key, double defaultValue);
    // The live memo; never stores anything; a read error also shows
    // "C30マスタ(メモ)の取得に失敗しました[Key=<key>]".
    QString GetCtlMem(const QString &key, const QString &defaultValue);
    // Writes push the key's stored versions one step into the history (a failure there raises
    // DbError) and insert the new live row (kind 1 text, 2 number, 3 text and number, 1 text,
    // number and memo). SetCtlStr and SetCtlNum write the key's note into C30_HINT when the
    // registry (ControlKeys.h) knows the key with that kind; the other two write none. A failed
    // insert writes Error.SQL and shows
    // "コントロールマスタの更新に失敗しました[Key=<key>]"; the key then has no live row until
    // the next read stores its default, and the write answers false and is counted in
    // ControlWriteFailures, so a caller saving several keys in one transaction can roll back.
    bool SetCtlStr(const QString &key, const QString &value);
    bool SetCtlNum(const QString &key, double value);
    bool SetCtlStrNum(const QString &key, const QString &value, double number);
    bool SetCtlSNM(const QString &key, const QString &value, double number, const QString &memo);
    // GetCtlStr / GetCtlNum / SetCtlStr / SetCtlNum through the registry of ControlKeys.h: a
    // key is read with its one default and written with its own kind, whoever calls.
    QString Setting(const ctl::TextKey &key);
    double Setting(const ctl::NumberKey &key);
    bool SetSetting(const ctl::TextKey &key, const QString &value);
    bool SetSetting(const ctl::NumberKey &key, double value);
    // How many control writes have failed since the module was created.
    int ControlWriteFailures() const { return controlWriteFailures_; }
    // The "getuji" setting (default: this month as "yyyymm"), split into year and month; a part
    // that is not a number gives this year's or this month's.
    QString GetGetsuji(int &year, int &month);
    // The next number of the counter `key` (procedure INCICD), preparing its C30 row first when
    // it has none. Raises DbError.
    int IncICD(const QString &key);

private:
    // Logs a failed connection attempt and keeps its clerk's message in ConnectFailure.
    void noteConnectFailure(const std::exception &error);
    bool writeControl(const QString &key, int kind, const QString &text, double number,
                      const QString &memo, const QString &hint);
    void runSchemaStep(void (TDM::*dropStep)(), const QString &scriptFile);
    // Reads the names of a catalogue query, then drops each with `dropPrefix` + name + ";".
    void dropEach(const QString &catalogueQuery, const QString &dropPrefix);
    // One statement in a transaction of its own, committed at once.
    void executeCommitted(const QString &sql);
    db::ConnectionSettings settingsFor(const QString &database) const;
    QString userName() const;

    QString programFolder_;
    QString executableName_;
    std::shared_ptr<DatabaseFileChooser> chooser_;
    std::optional<int> lockTimeoutOption_;
    QString databaseParam_;
    bool shutDown_ = false;
    int controlWriteFailures_ = 0;

    // The module's own statements on FDConnection1 (declared after it, so it outlives them):
    // Querys for the control settings, NumGetTbl for IncICD, WorkTbl for catalogue queries and
    // checks.
    db::Statement Querys{FDConnection1};
    db::Statement NumGetTbl{FDConnection1};
    db::Statement WorkTbl{FDConnection1};
};

// The program's data module; null until the program (or a test) installs one.
extern TDM *DM;

// Installs a data module as DM for the life of the object and puts the previous one back.
class ScopedDM {
public:
    explicit ScopedDM(TDM &dm) : previous_(DM) { DM = &dm; }
    ~ScopedDM() { DM = previous_; }
    ScopedDM(const ScopedDM &) = delete;
    ScopedDM &operator=(const ScopedDM &) = delete;

private:
    TDM *previous_;
};

} // namespace vornex
