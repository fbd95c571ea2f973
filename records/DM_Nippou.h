#pragma once

// The daily driving report records: the header (T10, TNippouHederRec) with the day's figures of
// one driver and vehicle, and the credit-sale lines (T11, TNippouDetailRec), each charging a
// fare to a customer.
//
// Saving a report, inside the screen's transaction (DM->FDTransaction1): GetNewCode for a new
// report; header SYSINFO and RecWrite; the driver's work-schedule day (TKinmuDataRec); a line
// object's Rec_del(number); then for each line that carries a customer, in screen order, CODES
// = the number, NOS = 1, 2, 3 ... without gaps, SYSINFO, RecWrite. The entry screen sends those
// writes as one statement (TNippouSaveWrites) and writes them this way when that is refused.
// Deleting a report: the header's inherited Rec_del(number), then the line class's
// Rec_del(number).
//
// The link to billing: every written line waits to be billed (T11_SYSEIF 1, T11_T40_CODE 0),
// and the invoice a line was on is flagged for recalculation (TSeikyusyoRec::SetReCall) when
// the line is written again or its report deleted.
//
// Text fields are cut to their width in Shift-JIS bytes by their setters (LeftBytes: a
// double-byte character that does not fit whole is left out, a character code page 932 cannot
// hold becomes '?'); they are not zero-filled. Under RefuseCutTexts (an entry screen's save), a
// record holding a text that had to be cut is not written: RecWrite answers false, LastError() a
// DbError of kind ValueTooLong naming the column. A character that Shift-JIS holds but the
// database's SJIS_0208 does not ("①", "髙") survives the setters and is refused when written:
// RecWrite answers false, LastError() holds the DbError (kind UnstorableCharacter, naming the
// parameter and the character) for the screen's message, and the caller rolls back.
//
// Business dates are dates (stored as timestamps at midnight). Insert failures are database
// errors written to "Error.SQL" and answered by false; history and purge failures raise
// VornexError of three lines: a title, the error's class (TTblRec::errorClassName), its
// message. No operation starts, commits or rolls back a transaction. Not for use from several
// threads; DM must be installed for the whole life of a record.

#include "BilledRec.h"
#include "DbError.h"
#include "TableDef.h"
#include "TblRec.h"
#include "WriteBlock.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vornex {

class TKinmuDataRec;

class TNippouHederRec : public TTblRec {
public:
    // Widths in Shift-JIS bytes.
    static constexpr int kMusenBytes = 3;
    static constexpr int kSyaryouBytes = 4;
    static constexpr int kUnntennBytes = 4;

    // The fields of T10 in column order.
    static const TableDef &Def();

    // Callers pass "T10". The record starts as after a RecRead of number 0.
    explicit TNippouHederRec(const QString &tableName = QStringLiteral("T10"));

    // --- Fields (T10_CODE ... T10_KOUSOKU) ----------------------------------------------------

    // Report number (T10_CODE), drawn by GetNewCode.
    double CODES() const { return f_.get("CODE").toDouble(); }
    void setCODES(double value) { f_.set("CODE", value); }
    // Report date (T10_DATE).
    QDate DATES() const { return f_.get("DATE").toDate(); }
    void setDATES(const QDate &value) { f_.set("DATE", value); }
    // Radio number (3 bytes), vehicle number (4), driver code (4): cut, not zero-filled.
    QString MUSENS() const { return f_.get("MUSEN").toString(); }
    void setMUSENS(const QString &value) { f_.set("MUSEN", value); }
    QString SYARYOUS() const { return f_.get("SYARYOU").toString(); }
    void setSYARYOUS(const QString &value) { f_.set("SYARYOU", value); }
    QString UNNTENNS() const { return f_.get("UNNTENN").toString(); }
    void setUNNTENNS(const QString &value) { f_.set("UNNTENN", value); }
    // Distances (km), counts, fuel, fares in yen: stored as given.
    double SOUKOU() const { return f_.get("SOUKOU").toDouble(); }
    void setSOUKOU(double value) { f_.set("SOUKOU", value); }
    double JISYA() const { return f_.get("JISYA").toDouble(); }
    void setJISYA(double value) { f_.set("JISYA", value); }
    double JOSYA_CNT() const { return f_.get("JOSYA_CNT").toDouble(); }
    void setJOSYA_CNT(double value) { f_.set("JOSYA_CNT", value); }
    double JIGO_CNT() const { return f_.get("JIGO_CNT").toDouble(); }
    void setJIGO_CNT(double value) { f_.set("JIGO_CNT", value); }
    double JO_NINNZUU() const { return f_.get("JO_NINNZUU").toDouble(); }
    void setJO_NINNZUU(double value) { f_.set("JO_NINNZUU", value); }
    // The tax count. Setting it does not recompute ZEI; setZEI and RecWrite do.
    double ZEI_CNT() const { return f_.get("ZEI_CNT").toDouble(); }
    void setZEI_CNT(double value) { f_.set("ZEI_CNT", value); }
    double NENRYOUs() const { return f_.get("NENRYOU").toDouble(); }
    void setNENRYOUs(double value) { f_.set("NENRYOU", value); }
    double MISYUU() const { return f_.get("MISYUU").toDouble(); }
    void setMISYUU(double value) { f_.set("MISYUU", value); }
    double GENSYUU() const { return f_.get("GENSYUU").toDouble(); }
    void setGENSYUU(double value) { f_.set("GENSYUU", value); }
    double GOUKEI() const { return f_.get("GOUKEI").toDouble(); }
    void setGOUKEI(double value) { f_.set("GOUKEI", value); }
    // The consumption tax, always derived: the setter ignores `ignored` and sets ZEI to
    // TaxOf(ZEI_CNT()) with the settings of the moment. Raises what TaxOf raises.
    double ZEI() const { return f_.get("ZEI").toDouble(); }
    void setZEI(double ignored);
    // Expressway tolls of the report's lines (yen).
    double KOUSOKU() const { return f_.get("KOUSOKU").toDouble(); }
    void setKOUSOKU(double value) { f_.set("KOUSOKU", value); }

    // The tax of `count` tax counts in yen: zei x count taken as ten-thousandths of a yen
    // (rounded to the nearest, ties to even), rounded to whole yen by Calc45 with the setting
    // "tenka"; zei = the control setting "zei" (default 10, stored by a first read). With the
    // defaults 3 counts give 30; with zei 8.5 they give 25 (tenka 0), 26 (4) and 26 (9).
    // Raises VornexError "金額が扱える範囲を超えています" when the product is not a finite
    // amount within the currency range.
    static double TaxOf(double count);

    // --- Operations -------------------------------------------------------------------------

    // Resets the record (CODES 0, DATES today, texts empty, figures 0, ZEI recomputed, audit
    // fields of a new record by DM->MyNameIs); number 0 answers false at once (no statement,
    // no log line). Otherwise reads the row of T10 with T10_CODE `number` and T10_HISTORY
    // `history`: every field from its column through the setters, ZEI recomputed from the
    // stored tax count (the stored T10_ZEI is not kept), the audit fields. Action log
    // " 運転日報H_読込OK[<number>]" or " 運転日報H_読込ERROR[<number>]". Answers whether found.
    // Database errors of the read reach the caller.
    bool RecRead(double number, int history);

    // CODES = the next report number (counter '07', "select ICD FROM INCICD('07')"), 0 when the
    // procedure answers no row. A database error is written to Error.SQL and not raised; CODES
    // then keeps its value.
    void GetNewCode();

    // A report number of 0 is not a report: answers false and writes nothing. Otherwise:
    // 1. Rec_del(CODES): the stored rows of the number one step into history; a failure
    //    raises "履歴作成エラー" (TTblRec).
    // 2. Inserts the new live row: the fields, T10_DATE the date at midnight, T10_ZEI the tax
    //    recomputed now (ZEI is updated too), T10_REGISTER = DM->MyNameIs, T10_SYSINFO /
    //    _CREATES / _CREATER as held. A database error: Error.SQL, LastError(), false (the
    //    history step stays; the caller rolls back).
    // 3. Action log " 運転日報H_保存OK[<CODES>]"; true.
    bool RecWrite();

    // Archives and purges the headers dated before `key`, inside the caller's transaction:
    // copies the live rows (T10_HISTORY 0) with T10_DATE before `key` into T10b (23 values in
    // the archive's column order), then deletes every row of T10 dated before `key`, live and
    // history. A database error while copying raises "日報ヘッダー年間データ移行エラー", any
    // error while deleting "レコード削除エラー" (three lines, Error.SQL written first); the
    // copy is undone by the caller's rollback. Raises std::logic_error, doing nothing, when
    // DM->FDTransaction1 is not active. Answers true.
    bool OldDataDel(const QDate &key);

protected:
    // The report number.
    QList<LiveKeyPart> LiveKey() const override;

private:
    friend class TNippouSaveWrites;
    void clearFields();

    FieldValues f_{Def()};
};

class TNippouDetailRec : public TBilledRec {
public:
    // Widths in Shift-JIS bytes.
    static constexpr int kM10CodeBytes = 4;
    static constexpr int kTikettoBytes = 10;
    static constexpr int kPlaceCodeBytes = 4;
    static constexpr int kPlaceNameBytes = 10;
    static constexpr int kBikouBytes = 10;

    // The fields of T11 in column order.
    static const TableDef &Def();

    // Callers pass "T11". The record starts as after a RecRead of number 0, line 0.
    explicit TNippouDetailRec(const QString &tableName = QStringLiteral("T11"));

    // --- Fields (T11_CODE ... T11_KOUSOKU) ----------------------------------------------------
    // CODES (the report number), M10_CODE, AMOUNT (the fare), SDATE (the billing date),
    // SYSEIF and T40_CODE: TBilledRec. RecWrite never writes the last two as held: a written
    // line waits for billing (T11_SYSEIF 1, T11_T40_CODE 0); T40_CODE names the invoice
    // RecWrite flags for recalculation.

    // Line number (T11_NO, 1, 2, 3 ...).
    double NOS() const { return f_.get("NO").toDouble(); }
    void setNOS(double value) { f_.set("NO", value); }
    // Ticket number (10 bytes), departure and arrival place codes (4) and names (10), remark
    // (10): cut, not zero-filled.
    QString TIKETTO() const { return f_.get("TIKETTO").toString(); }
    void setTIKETTO(const QString &value) { f_.set("TIKETTO", value); }
    QString M40_FCD() const { return f_.get("M40_FCD").toString(); }
    void setM40_FCD(const QString &value) { f_.set("M40_FCD", value); }
    QString M40_FNAME() const { return f_.get("M40_FNAME").toString(); }
    void setM40_FNAME(const QString &value) { f_.set("M40_FNAME", value); }
    QString M40_TCD() const { return f_.get("M40_TCD").toString(); }
    void setM40_TCD(const QString &value) { f_.set("M40_TCD", value); }
    QString M40_TNAME() const { return f_.get("M40_TNAME").toString(); }
    void setM40_TNAME(const QString &value) { f_.set("M40_TNAME", value); }
    QString BIKOU() const { return f_.get("BIKOU").toString(); }
    void setBIKOU(const QString &value) { f_.set("BIKOU", value); }
    // Expressway toll in yen.
    double KOUSOKU() const { return f_.get("KOUSOKU").toDouble(); }
    void setKOUSOKU(double value) { f_.set("KOUSOKU", value); }

    // --- Operations -------------------------------------------------------------------------

    // Resets the record (CODES 0, NOS `line`, texts empty, amounts, SYSEIF and T40_CODE 0,
    // SDATE today, audit fields of a new record); number 0 answers false at once (no
    // statement, no log line). Otherwise reads the row of T11 with T11_CODE `number`, T11_NO
    // `line` and T11_HISTORY `history`: every field and the audit fields. Action log
    // " 運転日報D_読込OK[<number>/<line>]" or " 運転日報D_読込ERROR[<number>/<line>]". Answers
    // whether found; a line not found keeps NOS = `line`. Database errors reach the caller.
    bool RecRead(double number, double line, int history);

    // CODES 0: answers false and writes nothing. Otherwise inserts the line as a new live row
    // (no history step: the caller has moved the report's lines into history with Rec_del
    // first) with T11_SYSEIF 1 and T11_T40_CODE 0 whatever the fields hold, T11_SDATE the date
    // at midnight, T11_REGISTER = DM->MyNameIs, the other audit columns as held. A database
    // error: Error.SQL, LastError(), false. Then, when T40_CODE is not 0, flags that invoice
    // for recalculation (SetReCall through the record's invoice record); when the flag cannot
    // be set the line must not be saved without it: false (the invoice record has written
    // Error.SQL; LastError() empty) and the caller rolls back. Action log
    // " 運転日報D_保存OK[<CODES>/<NOS>]"; true.
    bool RecWrite();

    // The lines of a save, each written as its RecWrite writes it, in order, through one
    // prepared insert. Stops at the first line that fails and answers its index (its
    // LastError() holds the error, as after RecWrite); -1 when every line was written.
    static int WriteLines(const QList<TNippouDetailRec *> &lines);

    // Reads lines 1 to lines.size() of report `number`, version `history`, with one SELECT:
    // line i + 1 into lines[i] as its RecRead would read it; a line not stored (and every line
    // for number 0) is cleared with its line number. One action-log line
    // " 運転日報D_読込OK[<number>/<lines found>行]". Database errors reach the caller.
    // Answers the highest line number stored, which may lie beyond `lines` (those lines are not
    // read); 0 for none.
    static int ReadLines(double number, int history, const QList<TNippouDetailRec *> &lines);

    // Deletes every line of report `number`: flags for recalculation the invoice of each live
    // line (T11V, invoice 0 flags nothing), then moves every stored line of the report one
    // step into history (TTblRec::Rec_del). A failure of the look-up, or an invoice that
    // cannot be flagged, writes Error.SQL and raises "履歴作成エラー" (three lines) before
    // anything is moved; a failure of the move raises the same. Answers true.
    bool Rec_del(double number);

    // Archives and purges the lines billed before `key`, by billing date (T11_SDATE), inside
    // the caller's transaction: copies the live rows billed before `key` into T11b (20 values
    // in the archive's column order, a null ticket number or remark as empty text), then
    // deletes every row of T11 billed before `key`, live and history. A line billed on or
    // after `key` stays even when its header is archived, and so does a line billed before
    // `key` on a live invoice dated on or after it (the customer's closing day changed).
    // Errors: "日報明細年間データ移行エラー"
    // (database error while copying) and "レコード削除エラー" (any error while deleting), as
    // TNippouHederRec::OldDataDel; std::logic_error without an active DM->FDTransaction1.
    // Answers true.
    bool OldDataDel(const QDate &key);

private:
    friend class TNippouSaveWrites;
    void clearFields(double line);
    bool writeLine(db::Statement *insert);
};

// A daily report's save in one statement (db::WriteBlock): the header's history step and new
// row, the history step and new row of the driver's work-schedule day, the invoices of the
// report's live lines flagged for recalculation, the lines' history step, and the new lines
// (with the invoice each line was on flagged again), in that order, each written with the SQL
// and the values of the record's own RecWrite / Rec_del. Made once by an entry window and kept
// for its saves: the block is prepared on the first save and not again.
//
// The save as the records do it one statement at a time (TNippouHederRec::RecWrite,
// TKinmuDataRec::RecWrite, TNippouDetailRec::Rec_del, WriteLines) stays the way a refused write
// is told: when Write answers false nothing of it is stored and the caller's transaction goes
// on, so the caller writes the same records that way and the record that fails names itself
// (the line, the column) as it always has.
class TNippouSaveWrites {
public:
    TNippouSaveWrites();
    ~TNippouSaveWrites();
    TNippouSaveWrites(const TNippouSaveWrites &) = delete;
    TNippouSaveWrites &operator=(const TNippouSaveWrites &) = delete;

    // Inside the caller's transaction, after the header's number is drawn (or its version
    // checked) and the day's version checked (EnsureUnchanged): writes `header` (its CODES; its
    // tax as held: the caller has recomputed it by setZEI in this save, with the settings of the
    // moment, as RecWrite would), `day`, and `lines` (CODES, NOS and SYSINFO set by the caller;
    // every one written, waiting for billing) as one statement, then checks that no other PC
    // registered the day meanwhile (TKinmuDataRec::EnsureNoneRegistered, which raises SaveConflict)
    // and writes the action-log lines of the records' RecWrite. Answers false, having stored
    // nothing and logged nothing, when a record would not be written by its RecWrite (a number
    // of 0, a day without driver, a text too long under RefuseCutTexts) or the database refused
    // one of the writes.
    bool Write(TNippouHederRec &header, TKinmuDataRec &day, const QList<TNippouDetailRec *> &lines);

    // Inside the save's transaction, before Write: reads the live row of `day`'s driver and date
    // as RecRead(driver, date, 0) reads it, and locks it, as EnsureUnchanged() after that read
    // would, with one SELECT kept prepared. When the locked read fails (another PC's save of the
    // day still open at the lock timeout, or committed meanwhile) or there is no driver, the day
    // is read and checked by those two themselves, which refuse the save as they always have.
    // A day without a live row is then checked by Write: a row another PC registered for it
    // meanwhile refuses the one statement, and the day's EnsureUnchanged (against the version
    // read here) tells it when the records then save one by one.
    void ReadDay(TKinmuDataRec &day);

private:
    struct Tables {
        QString header, day, lines;
        bool operator==(const Tables &) const = default;
    };
    Tables tables_;
    std::unique_ptr<db::WriteBlock> block_;
    std::unique_ptr<db::Statement> dayRead_;
    // The day ReadDay read found no live row to lock.
    bool dayIsNew_ = false;
};

// The names of the master codes a daily report's save checks, read with one SELECT: `codes`
// maps a master table ("M10", "M30", "M40", "M50") to codes; the answer maps each table to code
// -> name (the name column of TMstTblRec::nameColumn, of the live row, view <table>v) for the
// codes found, a blank or unknown code left out. Empty, without asking the database, when no
// code is given; empty as well when a code cannot be compared with its column (longer than it, a
// character it cannot hold): such codes are looked up one by one. Other database errors reach
// the caller.
QHash<QString, QHash<QString, QString>> MasterNames(const QHash<QString, QStringList> &codes);

// --- Shared by the transaction records (daily reports, payments, work schedules) ---------------

namespace trnrec {

// A number as the action log writes it ("#0"): whole, rounded, without separators.
QString WholeText(double value);

// Writes the failed statement to Error.SQL (DM->SqlLogOutput with the error's message) and
// raises VornexError of three lines: `title`, TTblRec::errorClassName(error), its message.
[[noreturn]] void RaiseLogged(db::Statement &statement, const QString &title,
                              const std::exception &error);

// Raises the three-line VornexError `title` for an invoice that could not be flagged for
// recalculation (the invoice record has written Error.SQL itself).
[[noreturn]] void RaiseReCallFailed(const QString &title, double invoice);

// The purge of the data carry-over on `statement`: copies the live rows of `table` that meet
// `before` (a condition on :key, e.g. "T10_DATE<:key") into its archive table, as `def`
// archives them, then deletes every row that meets it, live and history; :key = `key` at
// midnight. A database error of the copy raises `archiveTitle`, any error of the delete
// "レコード削除エラー" (RaiseLogged). Raises std::logic_error naming `operation`, before any
// statement, when DM->FDTransaction1 is not active: outside the caller's transaction the copy
// would commit on its own.
void ArchiveAndPurge(db::Statement &statement, const TableDef &def, const QString &table,
                     const QString &before, const QDate &key, const QString &archiveTitle,
                     const char *operation);

// The condition, for the archive and delete statements of `table` (T11 or T20), that leaves a
// row billed on a live invoice dated on or after :key where it is: a customer whose closing day
// changed has rows dated before their invoice's closing date, and the row and its invoice must
// be carried over together, or the invoice loses the row at its next recomputation and the
// customer's opening balance never receives it.
QString NotOnALaterInvoice(const QString &table);

// The insert of a record's new live row (TableDef::insertSql over `def` and `table`) as a kind of
// write of a db::WriteBlock with letter `letter`: the fields in the definition's order, then the
// audit columns <table>_REGISTER, _SYSINFO, _CREATES, _CREATER.
db::WriteBlock::Kind InsertKind(char letter, const TableDef &def, const QString &table);

// The values of a write of `kind` (an InsertKind) as `bind` sets them on the insert's own
// statement (the record's field binding and SetAuditParams), in the kind's order. Raises what
// the binding raises (a text too long under RefuseCutTexts: db::DbError ValueTooLong).
QList<Value> InsertValues(const db::WriteBlock::Kind &kind,
                          const std::function<void(db::Statement &)> &bind);

// The history step of TTblRec::Rec_del(number) on `table`, with its parameter :ICD.
QString ShiftByCodeSql(const QString &table);

} // namespace trnrec

} // namespace vornex
