#pragma once

// The invoice record (T40): one live invoice per customer and closing date, carrying the
// balance brought forward (KURI), the payments (NYUU) and the sales (URI) of its period, and
// the flags that drive billing: CALC (recompute at the next billing run), PRINT (printed) and
// REPRINT (print target).
//
// Derived amounts, never stored: balance carried = KURI - NYUU; amount billed this period,
// also the balance brought into the next invoice = KURI - NYUU + URI.
//
// Writing and deleting daily report lines and payments flag the invoice they were on with
// SetReCall; saving a customer flags the customer's later invoices with SetReCallTokuisaki;
// printing marks an invoice with RePrintOff and opens the next period with NextSeikyu; the
// data carry-over archives and purges old invoices with OldDataDel.
//
// Every statement runs on the record's own statement (TBL), inside DM->FDTransaction1 when the
// caller started it; no operation starts, commits or rolls back a transaction. Not for use from
// several threads; a look-up needed while walking another result needs a second record.

#include "DM_Tokuisaki.h"
#include "TableDef.h"
#include "TblRec.h"

#include <QDate>
#include <QString>

#include <memory>

namespace vornex {

class TSeikyusyoRec : public TTblRec {
public:
    static constexpr int kCustomerChars = 4;

    // Callers pass "T40". Also creates the customer record TokuisakiRec() on "M10". The
    // record starts reset (see RecRead) with CODES 0. Raises what TTblRec raises.
    explicit TSeikyusyoRec(const QString &tableName = QStringLiteral("T40"));

    // The fields of T40 in column order; the billing run writes invoices through it too.
    static const TableDef &Def();
    ~TSeikyusyoRec() override;

    // --- Fields ------------------------------------------------------------------------------

    // Invoice number (T40_CODE): a whole number drawn from INCICD('09'), the same across the
    // invoice's history rows.
    double CODES() const { return f_.get("CODE").toDouble(); }
    void setCODES(double value) { f_.set("CODE", value); }
    // Closing date of the period (T40_DATE, stored at midnight).
    QDate DATES() const { return f_.get("DATE").toDate(); }
    void setDATES(const QDate &value) { f_.set("DATE", value); }
    // Customer code (T40_M10_CODE): the first 4 characters of what is given.
    QString M10_CODE() const { return f_.get("M10_CODE").toString(); }
    void setM10_CODE(const QString &value) { f_.set("M10_CODE", value); }
    // Amounts in yen.
    double KURI() const { return f_.get("KURI").toDouble(); }
    void setKURI(double value) { f_.set("KURI", value); }
    double NYUU() const { return f_.get("NYUU").toDouble(); }
    void setNYUU(double value) { f_.set("NYUU", value); }
    double URI() const { return f_.get("URI").toDouble(); }
    void setURI(double value) { f_.set("URI", value); }
    // Flags, stored as 1 / 0.
    bool CALC() const { return f_.get("CALC").toBool(); }
    void setCALC(bool value) { f_.set("CALC", value); }
    bool PRINT() const { return f_.get("PRINT").toBool(); }
    void setPRINT(bool value) { f_.set("PRINT", value); }
    // As read; RecWrite stores 1 whatever it holds.
    bool REPRINT() const { return f_.get("REPRINT").toBool(); }
    void setREPRINT(bool value) { f_.set("REPRINT", value); }

    // The customer record used for closing dates, carry-overs and OldDataDel; owned, made on
    // first use.
    TTokuisakiRec &TokuisakiRec();

    // --- Reading -----------------------------------------------------------------------------

    // Resets the record (CODES 0, DATES today, M10_CODE empty, amounts 0, CALC true, PRINT and
    // REPRINT false, audit fields of a new record by DM->MyNameIs), then reads the row of T40
    // with T40_CODE `code` and T40_HISTORY `history`. Found: every field from it (a flag is
    // true when its column is 1). Not found: GetNewCode, so the record is an empty invoice with
    // a fresh number. Action log: " 請求データ_読込OK[<code>]" or " 請求データ_読込ERROR[<code>]"
    // (the number as a whole number). Answers whether it was found. Database errors of the read
    // reach the caller.
    bool RecRead(double code, int history);

    // The same reset, then the live invoice (T40V) of customer `customer` closing on `date`.
    // Not found: GetNewCode, and M10_CODE stays empty (callers test that). Action log:
    // " 請求データ_検索読込OK[<customer>,<YYYYMMDD>]" or " 請求データ_検索読込ERROR[...]".
    // Answers whether it was found. Database errors of the read reach the caller.
    bool RecSearch(const QString &customer, const QDate &date);

    // CODES = the next number of counter '09' ("select ICD FROM INCICD('09')"), 0 when the
    // procedure answers no row. A database error is written to Error.SQL and not raised; CODES
    // then keeps its value.
    void GetNewCode();

    // Invoices never keep other records from being deleted: always false.
    bool Relation_check(int);

    // --- Writing -----------------------------------------------------------------------------

    // 0. An invoice numbered 0 (a failed draw) is not written: Error.SQL and false.
    // 1. Rec_del(CODES): every stored row of the number one step into history; a failure
    //    raises VornexError "履歴作成エラー" + class + message (TTblRec).
    // 2. Inserts the new live row: the fields, T40_CALC / T40_PRINT 1 or 0, T40_REPRINT always
    //    1, T40_REGISTER = DM->MyNameIs, T40_SYSINFO / _CREATES / _CREATER as held. A database
    //    error: Error.SQL and false (step 1 stays; the caller's transaction decides); a change
    //    note with a character the database cannot store raises that db::DbError
    //    (UnstorableCharacter) after Error.SQL instead.
    // 3. When CALC: SetReCallTokuisaki(M10_CODE, DATES), flagging the customer's later
    //    invoices.
    // 4. Action log " 請求データ_保存OK[<CODES>]"; true.
    bool RecWrite();

    // Flags the live invoice `code` for recalculation (T40_CALC = 1). A database error:
    // Error.SQL and false.
    bool SetReCall(double code);

    // Flags every live invoice of customer `customer` dated after `date` for recalculation and
    // sets its change note to "指定日(yyyy/mm/dd)以降の再計算" with `date`. A database error:
    // Error.SQL and false.
    bool SetReCallTokuisaki(const QString &customer, const QDate &date);

    // Marks the live invoice `code` printed: T40_PRINT 1, T40_REPRINT 0. T40_CALC is left as
    // it is, so an invoice flagged for recalculation is still recomputed by the next full run
    // (and is then a print target again). A database error: Error.SQL and false.
    bool RePrintOff(double code);

    // Makes sure `balance` (yen) reaches customer `customer`'s invoice of the next period, the
    // closing date next = TokuisakiRec().GetSeikyubi(customer, date + 1 day): when the live
    // invoice of that date exists and its KURI differs from `balance`, it is flagged
    // (SetReCall); when none exists and `balance` is not 0, one is written with DATES next,
    // M10_CODE customer, KURI balance and everything else as reset (CALC true). Otherwise
    // nothing. Leaves the record holding the next invoice (or the new empty one). Always
    // false; database errors of the search reach the caller.
    bool NextSeikyu(const QString &customer, const QDate &date, double balance);

    // --- Data carry-over ---------------------------------------------------------------------

    // Archives and purges every invoice dated before `key`, inside the caller's transaction:
    // 1. copies the live rows (T40_HISTORY 0) dated before `key` into T40b, 15 values in the
    //    archive's column order, with T40_CALC 0, T40_PRINT 1, T40_REPRINT 0;
    // 2. for each customer with such an invoice, writes the KURI - NYUU + URI of its latest one
    //    as the opening balance (M10_KURI) of the customer's live row, with the change note
    //    "データ繰越処理", through TokuisakiRec() (RecRead, RecWrite: a new live version); a
    //    customer without a live row is skipped;
    // 3. deletes every row of T40 dated before `key`, live and history alike.
    // A failure raises VornexError of three lines, the stage's heading ("請求年間データ移行エラー",
    // "請求年間データ繰越再計算エラー", "レコード削除エラー"), the error's class
    // (TTblRec::errorClassName) and its message, after writing Error.SQL; the earlier stages
    // are undone by the caller's rollback. Answers true.
    bool OldDataDel(const QDate &key);

private:
    void reset();
    void loadRow(const DataSet &rows);
    // The Error.SQL report of a failed statement on TBL: its SQL and parameters with `message`.
    void logSqlError(const QString &message);
    // Runs the update `sql` with `params` on TBL; a database error is written to Error.SQL and
    // answers false.
    bool update(const QString &sql, const QList<std::pair<QString, Value>> &params);

    FieldValues f_{Def()};
    std::unique_ptr<TTokuisakiRec> tokuisakiRec_;
};

} // namespace vornex
