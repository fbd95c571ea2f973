#pragma once

// The payment record (T20): one line of a payment voucher (入金伝票). A voucher has up to three
// lines (T20_LINE 0, 1, 2; the screen's lines 1 to 3) sharing number, payment date, customer
// and settlement date; each line has its own kind and amount and, for bills, bank, bill number
// and maturity date.
//
// Saving a voucher, inside the screen's transaction (DM->FDTransaction1): GetNewCode on the
// first line's object for a new voucher and the same CODES for the other two; Rec_del(number)
// on the first line's object; then RecWrite each line whose kind is chosen and whose amount is
// not 0, after setting its SYSINFO. Lines left empty are not written.
//
// The link to billing: a written payment waits to be credited (T20_SYSEIF 1) and keeps the
// invoice it was credited on (T20_T40_CODE), which is flagged for recalculation at once
// (TSeikyusyoRec::SetReCall); billing moves it to the invoice of its customer and settlement
// date.
//
// Texts are cut to their width in Shift-JIS bytes, dates are dates, failures are reported as
// by the daily report records (DM_Nippou.h): insert failures by false, Error.SQL and
// LastError() (a character the database cannot store: kind UnstorableCharacter); history and
// purge failures by a three-line VornexError. No operation starts, commits or rolls back a
// transaction. Not for use from several threads; DM must be installed for the whole life of a
// record.

#include "BilledRec.h"
#include "DbError.h"
#include "JapaneseText.h"
#include "TableDef.h"
#include "TblRec.h"
#include "WriteBlock.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vornex {

// The payment kinds (T20_KUBUN) by code and name, in code order: 1 "現金", 2 "小切手", 3 "振込",
// 4 "手形", 5 "値引き", 6 "相殺", 7 "手数料", 8 "その他", 9 "クレジット", 10 "QR決済". The entry
// screen lists the names and stores the code (CodeToName / NameToCode with
// NyukinKubunList().constData() and size() - 1). Billing counts every kind alike as money
// received.
const QList<CodeNameEntry> &NyukinKubunList();

class TNyukinRec : public TBilledRec {
public:
    // Widths in Shift-JIS bytes.
    static constexpr int kM10CodeBytes = 4;
    static constexpr int kGinkouBytes = 20;
    static constexpr int kTegnoBytes = 10;

    // The fields of T20 in column order (the line number last).
    static const TableDef &Def();

    // Callers pass "T20". The record starts as after a RecRead of number 0, line 1.
    explicit TNyukinRec(const QString &tableName = QStringLiteral("T20"));

    // --- Fields -------------------------------------------------------------------------------
    // CODES (the voucher number, drawn by GetNewCode), M10_CODE, AMOUNT, SDATE (the settlement
    // date), SYSEIF (RecWrite always writes 1) and T40_CODE (the invoice the payment was
    // credited on; RecWrite keeps it): TBilledRec.

    // Line of the voucher as stored (T20_LINE): 0 to 2, the screen's line minus one.
    int LINES() const { return f_.get("LINE").toInt(); }
    void setLINES(int value) { f_.set("LINE", value); }
    // Payment date (T20_DATE).
    QDate DATES() const { return f_.get("DATE").toDate(); }
    void setDATES(const QDate &value) { f_.set("DATE", value); }
    // Payment kind (NyukinKubunList); codes outside 1 to 10 are stored as given.
    int KUBUN() const { return f_.get("KUBUN").toInt(); }
    void setKUBUN(int value) { f_.set("KUBUN", value); }
    // Bank (20 bytes) and bill number (10 bytes): cut.
    QString GINKOU() const { return f_.get("GINKOU").toString(); }
    void setGINKOU(const QString &value) { f_.set("GINKOU", value); }
    QString TEGNO() const { return f_.get("TEGNO").toString(); }
    void setTEGNO(const QString &value) { f_.set("TEGNO", value); }
    // Maturity date of a bill. An invalid date means none, stored as null; the date value 0
    // (1899-12-30) given to the setter means none as well.
    QDate MANKBI() const { return f_.get("MANKBI").toDate(); }
    void setMANKBI(const QDate &value) { f_.set("MANKBI", value); }

    // --- Operations -------------------------------------------------------------------------

    // Resets the record (CODES 0, LINES `line` - 1, DATES and SDATE today, M10_CODE, GINKOU,
    // TEGNO empty, KUBUN, AMOUNT, SYSEIF, T40_CODE 0, no MANKBI, audit fields of a new record);
    // number 0 answers false at once (no statement, no log line). Otherwise reads the row of
    // T20 with T20_CODE `number`, T20_LINE `line` - 1 and T20_HISTORY `history` (`line` counts
    // from 1): every field and the audit fields. Action log " 入金データ_読込OK[<number>]" or
    // " 入金データ_読込ERROR[<number>]". Answers whether found; a line not found keeps
    // LINES = `line` - 1, so a following RecWrite writes that line. Database errors reach the
    // caller.
    bool RecRead(double number, int line, int history);

    // CODES = the next voucher number (counter '08', "select ICD FROM INCICD('08')"), 0 when
    // the procedure answers no row. A database error is written to Error.SQL and not raised;
    // CODES then keeps its value.
    void GetNewCode();

    // A voucher number of 0 is not a voucher: answers false and writes nothing. Otherwise
    // inserts the line as a new live row (no history step: the caller has moved the voucher's
    // rows into history with Rec_del first): the fields, T20_LINE = LINES, T20_MANKBI null
    // when there is none, T20_SYSEIF 1 whatever SYSEIF holds, T20_T40_CODE = T40_CODE as held,
    // T20_REGISTER = DM->MyNameIs, the other audit columns as held. A database error:
    // Error.SQL, LastError(), false. Then, when T40_CODE is not 0, flags that invoice for
    // recalculation; when the flag cannot be set: false (LastError() empty; the invoice record
    // has written Error.SQL) and the caller rolls back. Action log
    // " 入金データ_保存OK[<CODES>]"; true.
    bool RecWrite();

    // Deletes the voucher `number`: flags the invoice of this object's T40_CODE (from its last
    // read; the other lines' invoices are not looked up) when it is not 0, then moves every
    // stored row of the voucher, all lines, one step into history (TTblRec::Rec_del). An
    // invoice that cannot be flagged raises "履歴作成エラー" (three lines) before anything is
    // moved; a failure of the move raises the same. Answers true.
    bool Rec_del(double number);

    // Archives and purges the payments credited before `key`, by settlement date (T20_SDATE;
    // the payment date when it has none), inside the caller's transaction: copies the live rows
    // into T20b (17 values in the archive's column order, no line number, a null maturity date
    // as 1899-12-30), then deletes every such row of T20, live and history. A payment received
    // before `key` but credited after it stays, with its invoice; so does one credited before
    // `key` on a live invoice dated on or after it (the customer's closing day changed). Errors:
    // "入金年間データ移行エラー" (database error while copying), "レコード削除エラー" (any error
    // while deleting); std::logic_error without an active DM->FDTransaction1. Answers true.
    bool OldDataDel(const QDate &key);

protected:
    // The voucher number: every line of the voucher.
    QList<LiveKeyPart> LiveKey() const override;

private:
    // Queues the voucher's writes in one statement.
    friend class TNyukinWrites;
    void clearFields(int line);
};

// A payment voucher's save in one statement (db::WriteBlock): the invoices of the voucher's
// live lines as stored now flagged for recalculation, the invoice of the first line as read
// flagged and the voucher's history step (Rec_del), then the new lines, each with the invoice
// it keeps flagged (RecWrite), with the SQL and values of those operations. Made once by the
// payment entry and kept for its saves: the block is prepared on the first save and not again.
class TNyukinWrites {
public:
    TNyukinWrites();
    ~TNyukinWrites();
    TNyukinWrites(const TNyukinWrites &) = delete;
    TNyukinWrites &operator=(const TNyukinWrites &) = delete;

    // Inside the caller's transaction, after the voucher's number is drawn (or its version
    // checked): writes voucher `first.CODES()` as above with `lines` (the lines to write, CODES
    // and SYSINFO set by the caller), then the action-log lines of their RecWrite. Answers
    // false, having stored nothing and logged nothing, when a line would not be written by its
    // RecWrite (a number of 0, a text too long under RefuseCutTexts) or the database refused
    // one of the writes: the caller then writes the voucher operation by operation, and the
    // line that fails names itself as it always has.
    bool Write(TNyukinRec &first, const QList<TNyukinRec *> &lines);

private:
    QString table_;
    std::unique_ptr<db::WriteBlock> block_;
};

} // namespace vornex
