#pragma once

// The table record base: every record class of the program (masters, daily reports, payments,
// invoices, work schedules) derives from TTblRec, the masters through TMstTblRec.
//
// A record class binds one table name to one statement of its own on the program's connection
// (DM->FDConnection1) and keeps the version-history rule every table shares: a stored row is
// never overwritten. Saving first pushes every stored row of the code one step back (Rec_del:
// <table>_HISTORY + 1, highest first), then inserts the new version, which becomes the live row
// (<table>_HISTORY 0) through the column defaults. Deleting only pushes back. The live rows are
// shown by the view <table> + "V".
//
// Every statement runs in DM->FDTransaction1 while that is active (a save: the screen starts
// it, Rec_del and the insert run inside it, commit or rollback decides both together), and in a
// transaction of its own that commits at once otherwise.
//
// The six audit columns follow each table's own columns: <table>_HISTORY, _UPDATE, _REGISTER,
// _SYSINFO, _CREATES, _CREATER.
//
// Several PCs on one database: a screen's save or delete checks, inside its transaction, that the
// live row is still the version the screen read (EnsureUnchanged): the audit columns <table>_UPDATE
// and <table>_REGISTER of the live row read when the record was loaded, against the live row now,
// read with a lock so that a save of another PC still open makes this one wait or conflict. A
// difference is refused with SaveConflict, which says who saved and when.
//
// Text widths are Shift-JIS (code page 932) bytes, as everywhere in the records. A cut never
// splits a double-byte character: when the character at the limit does not fit whole, it is
// left out, so the result may be one byte shorter than the limit (LeftBytes). Characters code
// page 932 cannot hold come back as '?'.
//
// Not for use from several threads; DM must be installed for the whole life of a record.

#include "DataSet.h"
#include "DbError.h"
#include "Errors.h"
#include "Statement.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vornex {

// The version of a record's live row (<table>_HISTORY 0) as it was read: its audit columns
// <table>_UPDATE and <table>_REGISTER. `exists` false: there was no live row (a new record).
// Of a code with several live rows (a payment voucher's lines) the newest.
struct LiveVersion {
    bool exists = false;
    QDateTime update;
    QString registerName;

    bool operator==(const LiveVersion &other) const = default;
    // The newest of `versions` that exist; one that does not exist when none does.
    static LiveVersion Newest(const QList<LiveVersion> &versions);
};

// One condition picking a record's live rows: <table><column> <compare> value, the column
// without the table prefix ("_CODE").
struct LiveKeyPart {
    QString column;
    Value value;
    QString compare = QStringLiteral("=");
};

// A save or delete refused because another PC saved, registered or deleted the record after the
// screen read it. Its message is the question the screen asks before it reloads the stored
// record: "<what>。\n保存できませんでした。最新の内容を読み込みますか？" (a delete:
// "削除できませんでした。"), where <what> is
//   Changed:    他の端末で変更されています（<register> <yyyy/MM/dd hh:mm>）
//   Registered: このコードは他の端末で登録されました（<register> <yyyy/MM/dd hh:mm>）
//   Deleted:    他の端末で削除されています
class SaveConflict : public VornexError {
public:
    enum class Kind { Changed, Registered, Deleted };
    // The kind that tells `read` (what the screen read) from `stored` (the live row now).
    SaveConflict(const LiveVersion &read, const LiveVersion &stored, bool deleting);

    Kind kind() const { return kind_; }
    const LiveVersion &stored() const { return stored_; }

    static QString messageFor(Kind kind, const LiveVersion &stored, bool deleting);

private:
    Kind kind_;
    LiveVersion stored_;
};

class TTblRec {
public:
    // Bytes kept of the audit texts by their setters.
    static constexpr int kSysinfoBytes = 80;
    static constexpr int kRegistersBytes = 20;
    static constexpr int kCreaterBytes = 20;
    // Bytes of the user name written into <table>_REGISTER: the column holds 32 characters.
    static constexpr int kRegisterColumnBytes = 32;

    // Binds the table and makes sure it carries the audit columns: when
    // "SELECT <table>_HISTORY FROM <table> ROWS 1 TO 1;" fails, DM->ensureAuditColumns adds all
    // six and stamps the existing rows with 'FERNCROFT INC.'. A table that lacks the column and
    // cannot be altered (one that does not exist) raises that db::DbError here. Raises
    // std::logic_error when no data module is installed.
    explicit TTblRec(const QString &tableName);
    virtual ~TTblRec();
    TTblRec(const TTblRec &) = delete;
    TTblRec &operator=(const TTblRec &) = delete;

    // The table name as given ("M20", "T10"): also the prefix of every column.
    const QString TBLNM;

    // --- Audit fields: the version last read, or a new record (ClearAuditFields) ------------

    // The change note written into <table>_SYSINFO; at most 80 bytes.
    const QString &SYSINFO() const { return sysinfo_; }
    void setSYSINFO(const QString &value);
    int HISTORY_NO() const { return historyNo_; }
    void setHISTORY_NO(int value) { historyNo_ = value; }
    // Invalid until read or cleared.
    const QDateTime &UPDATES() const { return updates_; }
    void setUPDATES(const QDateTime &value) { updates_ = value; }
    // At most 20 bytes.
    const QString &REGISTERS() const { return registers_; }
    void setREGISTERS(const QString &value);
    // Invalid for a row whose <table>_CREATES is null (rows older than the audit columns may
    // have none); such a row is written back with null again.
    const QDateTime &CREATES() const { return creates_; }
    void setCREATES(const QDateTime &value) { creates_ = value; }
    // At most 20 bytes.
    const QString &CREATER() const { return creater_; }
    void setCREATER(const QString &value);

    // --- Saves of several PCs -----------------------------------------------------------------

    // The live row as the record last read version 0 of its key (RecRead); reading an older
    // version leaves it, clearing the record (a read of no code) makes it "no live row".
    const LiveVersion &ReadVersion() const { return readVersion_; }
    // For a screen that read the record through other objects (a voucher's lines) or confirmed
    // writing over a row it was shown.
    void setReadVersion(const LiveVersion &version) { readVersion_ = version; }
    // Inside the save's transaction, before anything of the record is written: locks the live
    // rows of the record's key (LiveKey) and raises SaveConflict when they are not the version
    // read (ReadVersion). Another PC's save still open on them is waited for (the lock timeout);
    // when it commits meanwhile the save is refused with what it stored; when it is still open
    // at the timeout the db::DbError (LockTimeout or UpdateConflict) reaches the caller. Other
    // database errors reach the caller. `deleting` words the refusal for a delete.
    void EnsureUnchanged(bool deleting = false);
    // The same for the live rows that `key` picks (several rows: the newest is compared).
    void EnsureUnchanged(const QList<LiveKeyPart> &key, bool deleting);
    // The live version stored now (read without a lock).
    LiveVersion StoredVersion();
    // After the history step of a save that EnsureUnchanged passed for a record read as new (no
    // live row to lock): raises SaveConflict when the step pushed a live row into history, one
    // another PC registered after the check. The record classes' RecWrite calls it; a save of
    // several records under one key (a work schedule's month) calls it once its steps ran.
    void EnsureNoneRegistered();

    // --- Version history --------------------------------------------------------------------

    // Pushes every stored row of the code one version back (the live row becomes 1, ...), the
    // highest version first so that the unique key over code and version holds throughout.
    // Answers true. A database error reaches the caller unchanged (masters: string codes).
    bool Rec_del(const QString &code);
    // The same for numeric codes (daily reports, payments, invoices). Any failure is written to
    // "Error.SQL" (DM->SqlLogOutput with an empty message) and raised as VornexError
    // "履歴作成エラー" + "\n" + errorClassName + "\n" + the error's message.
    bool Rec_del(double code);
    // Deletes every history row (<table>_HISTORY > 0) of the table: the data carry-over's purge.
    // Failures are written to "Error.SQL" and raised as VornexError "レコード削除エラー" +
    // "\n" + errorClassName + "\n" + message. Answers true.
    bool Rec_Refresh();
    // The number of stored versions of the code minus one: -1 for a code without rows (and,
    // without asking the database, for an empty code or the number 0), 0 for a code with only
    // its live row. Database errors reach the caller.
    int HistoryMax(const QString &code);
    int HistoryMax(double code);

    // --- Codes and export -------------------------------------------------------------------

    // The next number of counter `counter` ("07" daily reports, "08" payment vouchers, "09"
    // invoices): "select ICD FROM INCICD('<counter>')" on the record's statement, 0 when the
    // procedure answers no row. A database error is written to "Error.SQL" (the statement and
    // the error's text) and not raised; the answer is then `current`.
    double DrawNumber(const QString &counter, double current);
    // The next `n` numbers of counter `counter` drawn at once ("select ICD FROM
    // INCICD_N('<counter>', n)": one autonomous commit instead of one per number); answers the
    // first, the others follow it one by one. 0 when nothing was drawn (n below 1, no row, or a
    // database error, which is written to "Error.SQL" and not raised).
    double DrawNumbers(const QString &counter, int n);

    // The next free code: the highest stored <table>_CODE (compared as text, history rows
    // included, so a deleted code is never issued again) as a whole number + 1, zero-padded to
    // the declared size of the _CODE column (M10 4, M20 2, M30 4, M40 4, M50 3; none for a
    // numeric code). An empty table, or a highest code that is not a whole number,
    // starts at 1: "001" for M50. Database errors reach the caller.
    QString LastKanriNo();
    // The same as a number: the highest code as a whole number + 1, or `fallback` when the
    // table is empty or its highest code is 0 or not a whole number.
    int LastKanriNo(int fallback);

    // Writes the live rows of the table (view <table>V, ordered by code) to `fileName`: the
    // separator follows the extension regardless of case (".csv" a comma, ".tsv" a tab,
    // anything else one space); a header line of the column names, then one line per row; the
    // last six columns (the audit columns) are left out. Values are written as display texts
    // (displayText), neither quoted nor escaped. UTF-8 with byte-order mark, CR LF after every
    // line; the file is replaced as a whole (a reader never sees a half-written file, and a
    // failed write leaves an existing file as it was). Raises VornexError naming the file when
    // it cannot be written; database errors reach the caller.
    void csvdata(const QString &fileName);

    // The display text of a value in an export: whole doubles without decimals ("12"), others
    // with up to 15 significant digits ("1.5", 0.1 + 0.2 as "0.3"); timestamps as
    // "yyyy/MM/dd" at midnight and "yyyy/MM/dd H:mm:ss" otherwise (the Japanese Windows short
    // date and long time); dates "yyyy/MM/dd"; Null empty; everything else as Value::toString.
    static QString displayText(const Value &value);

    // The name of an error's class for the three-line messages of Rec_del and Rec_Refresh:
    // "DbError:" + the kind for database errors ("DbError:UpdateConflict",
    // "DbError:UnstorableCharacter", "DbError:Other"), "VornexError" for the program's own
    // errors, "std::exception" for anything else.
    static QString errorClassName(const std::exception &error);

    // --- Failures of writes -----------------------------------------------------------------

    // The database error of the last RecWrite that answered false; cleared by every RecWrite.
    const std::optional<db::DbError> &LastError() const { return lastError_; }
    // A screen's save step: does nothing when `written`; otherwise raises the failure as a
    // RecordError (RecordError.h), the record's LastError() when it holds one, else a database
    // error of kind Other naming the table.
    void EnsureWritten(bool written) const;

protected:
    std::optional<db::DbError> lastError_;

    // Opens "SELECT * FROM <table> WHERE <table>_CODE=:_CODE and <table>_HISTORY=:_HISTORY
    // ORDER BY <table>_CODE,<table>_HISTORY" on TBL: version `history` of `code`. Database
    // errors reach the caller.
    DataSet SelectVersion(const Value &code, int history);
    // Inserts a new row on TBL: `sql` (a table definition's insert), its field parameters set
    // by `bindFields`, the audit parameters by SetAuditParams. A database error is written to
    // "Error.SQL" (the statement, its parameters and the database's text) and kept as
    // LastError(); it answers false, or, when `raiseUnstorable` and the database refused a
    // character, is raised as a RecordError naming the field. Answers true when the row was
    // inserted. TBL is freed either way.
    bool InsertRow(const QString &sql, const std::function<void(db::Statement &)> &bindFields,
                   bool raiseUnstorable = false);
    // The same on `statement`, whose SQL the caller has set (an insert run for several rows is
    // prepared once); the statement stays prepared.
    bool InsertRowWith(db::Statement &statement,
                       const std::function<void(db::Statement &)> &bindFields,
                       bool raiseUnstorable = false);

    // The record's own statement on DM->FDConnection1. Every operation sets its SQL, runs it
    // and frees its prepared form again, so an idle record holds no table or view open (the
    // schema steps drop and re-create views and procedures).
    db::Statement TBL;

    // A record cleared for a new row: HISTORY_NO 0, UPDATES and CREATES now, REGISTERS and
    // CREATER DM->MyNameIs (cut by their setters), SYSINFO empty.
    void ClearAuditFields();
    // The audit fields from the six audit columns of row `row` of `rows` (a "SELECT *" of the
    // table or its view), through the setters. Raises db::DbError naming a missing column.
    void ReadAuditFields(const DataSet &rows, int row = 0);
    // The columns (without the table prefix: "_CODE") and values that pick the record's live
    // rows, for EnsureUnchanged. Base: none, and EnsureUnchanged raises std::logic_error.
    virtual QList<LiveKeyPart> LiveKey() const;
    // After an insert of the live row that failed (LastError): when the database refused it as
    // a duplicate of the key and the key has a live row now that the record did not read (another
    // PC registered the code while this save waited for it), raises SaveConflict.
    void RaiseIfRegisteredMeanwhile();
    // Called by a RecRead of version `history` with the rows it read (empty when none): a read
    // of version 0 notes the live version (ReadVersion).
    void NoteRead(int history, const DataSet &rows, int row = 0);

    // Sets the parameters :<table>_REGISTER (DM->MyNameIs, cut to the column's 32 bytes; not
    // the REGISTERS field), :<table>_SYSINFO, :<table>_CREATES (Null when CREATES is invalid)
    // and :<table>_CREATER of an insert. Raises db::DbError when the statement lacks one.
    void SetAuditParams(db::Statement &statement) const;

    // Frees a statement's prepared form when an operation ends, also by an exception: the
    // "close" after each statement on TBL.
    class CloseGuard {
    public:
        explicit CloseGuard(db::Statement &statement) : statement_(statement) {}
        ~CloseGuard() { statement_.unprepare(); }
        CloseGuard(const CloseGuard &) = delete;
        CloseGuard &operator=(const CloseGuard &) = delete;

    private:
        db::Statement &statement_;
    };

private:
    // The error report and the three-line VornexError of Rec_del (number) and Rec_Refresh.
    [[noreturn]] void raiseLogged(const QString &title, const std::exception &error);
    int countVersions(const Value &code);
    LiveVersion liveVersion(const QList<LiveKeyPart> &key, bool lock, int history = 0);

    LiveVersion readVersion_;
    // The key EnsureUnchanged found without a live row, for EnsureNoneRegistered.
    std::optional<QList<LiveKeyPart>> newKey_;
    QString sysinfo_;
    int historyNo_ = 0;
    QDateTime updates_;
    QString registers_;
    QDateTime creates_;
    QString creater_;
};

// The base of the master record classes (M10 to M50): the duplicate questions of the master
// screens.
class TMstTblRec : public TTblRec {
public:
    using TTblRec::TTblRec;

    // Is a live row with code `key` registered? An empty key (blanks only) answers false and
    // leaves `text` alone. Otherwise `text` becomes one line "『<code>』:<name>" + "\n" per live
    // row found (empty when none) and the answer is whether there was one. A key longer than
    // the code column can hold matches no row: false, `text` empty. Other database errors
    // reach the caller.
    bool DoubleEntoryCechkCD(const QString &key, QString &text);
    // The same for an exact name; the lines are in name order, then code order.
    bool DoubleEntoryCechkNM(const QString &key, QString &text);

    // The column shown as a master's name: <table>_NAME, except the vehicle master M50, which
    // has no name and shows its vehicle number M50_SYARYOU.
    static QString nameColumn(const QString &table);

private:
    bool doubleEntryCheck(const QString &keyColumn, const QString &orderColumn, const QString &key,
                          QString &text);
};

} // namespace vornex
