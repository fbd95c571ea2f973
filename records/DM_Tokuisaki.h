#pragma once

// The customer master record (M10) and the field rules every master record shares.
//
// A master record holds one version of one master row. RecRead loads a version by code and
// history number (0 = live); RecWrite pushes every stored version of the code one step into
// the history (Rec_del) and inserts the fields held as the new live row, inside the transaction
// the caller opened (DM->FDTransaction1); Code2Name answers the name of a live code. The
// setters cut and normalise what they are given, so a record never holds a value its column
// cannot take by width: texts are cut to their width in Shift-JIS bytes (LeftBytes: a
// double-byte character that does not fit whole is left out; a character code page 932 cannot
// hold becomes '?'), codes are zero-filled first.
//
// A character that Shift-JIS holds but the database's SJIS_0208 does not (NEC specials such as
// "①", IBM extensions such as "髙") survives the setters and is refused by the database when
// written: RecWrite then raises the database's db::DbError of kind UnstorableCharacter (after
// writing Error.SQL) and the caller rolls back.
//
// The customer also answers billing's two questions: on which closing date a day is billed
// (GetSeikyubi) and what balance the customer carries into a period (GetKurikoshi).
//
// Not for use from several threads; DM must be installed for the whole life of a record. Every
// operation uses the record's own statement, one at a time; a look-up needed while walking the
// result of another needs a second record.

#include "TblRec.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vornex {

// --- Field rules of the master records ---------------------------------------------------------

namespace recfield {

// A code field as its setter stores it. A text made only of the ASCII digits 0-9 (blanks
// around allowed) is taken as a whole number and written with at least `width` digits, zero-
// padded on the left ("7" -> "0007" for width 4, "123456" -> "123456"); any other text ("-1",
// "+7", "A12 ", full-width digits) is trimmed of blanks. The result is then cut to `width`
// Shift-JIS bytes: "123456" -> "1234", "A12 " -> "A12", "-1" -> "-1".
QString Code(const QString &text, int width);

// A yen amount (a DOUBLE PRECISION column) as a currency value in ten-thousandths of a yen:
// times 10,000, rounded to the nearest whole number, ties to even. Raises VornexError
// "金額が扱える範囲を超えています" when the value is not finite or lies outside the currency
// range (about ±922 trillion yen).
std::int64_t CurrencyFromYen(double yen);
// A currency value as yen: units / 10,000.
double YenFromCurrency(std::int64_t units);

// --- Steps the five master records share (used by their implementations) ---

// Runs "SELECT * FROM <table> WHERE <table>_CODE=:_CODE and <table>_HISTORY=:_HISTORY ORDER BY
// <table>_CODE,<table>_HISTORY" on `tbl` and answers its rows. A code the column cannot match
// (longer than the column, or holding a character the database cannot store) answers no rows;
// other database errors reach the caller.
DataSet ReadVersion(db::Statement &tbl, const QString &table, const QString &code, int history);
// Column `nameColumn` of the live row of `code` (view <table>v), empty when there is none (also
// for a code the column cannot match). Other database errors reach the caller.
QString LiveName(db::Statement &tbl, const QString &table, const QString &nameColumn,
                 const QString &code);
// "INSERT INTO <table> ( <table>_<field>, ..., <table>_REGISTER, <table>_SYSINFO,
// <table>_CREATES, <table>_CREATER) VALUES (:<table>_<field>, ...);"
QString InsertSql(const QString &table, const QStringList &fields);
// Runs the prepared insert of a master's RecWrite. A database error: Error.SQL (the statement,
// its parameters and the database's text); an UnstorableCharacter error is then raised again,
// so that the caller learns which characters the database refused and rolls back; any other
// database error answers false. Success: the action-log line " <word>_保存OK[<code>]", true.
bool RunInsert(db::Statement &tbl, const QString &word, const QString &code);
// The action-log line of a master's RecRead: " <word>_読込OK[<code>]" or
// " <word>_読込ERROR[<code>]".
void LogRead(const QString &word, bool found, const QString &code);

} // namespace recfield

// --- TTokuisakiRec -----------------------------------------------------------------------------

class TTokuisakiRec : public TMstTblRec {
public:
    // Widths in Shift-JIS bytes.
    static constexpr int kCodeBytes = 4;
    static constexpr int kKanaBytes = 20;
    static constexpr int kNameBytes = 40;
    static constexpr int kPostBytes = 7;
    static constexpr int kAddBytes = 40;
    static constexpr int kTelBytes = 20;
    static constexpr int kChikuBytes = 4;
    // The latest closing day: also the month's last day.
    static constexpr int kLastClosingDay = 31;

    // Callers pass "M10". The record starts cleared, as after a RecRead that found nothing: a
    // new customer created now by DM->MyNameIs, SIME 31, KURI 0. Raises what TTblRec raises.
    explicit TTokuisakiRec(const QString &tableName = QStringLiteral("M10"));

    // --- Fields (M10_CODE ... M10_KURI) -----------------------------------------------------

    // recfield::Code with width 4.
    const QString &CODES() const { return codes_; }
    void setCODES(const QString &value);
    // The others keep their first N bytes: KANAS 20, NAMES 40, POSTNO 7, ADD1 40, ADD2 40,
    // TELS 20, CHIKU 4 (a district code, not zero-filled).
    const QString &KANAS() const { return kanas_; }
    void setKANAS(const QString &value);
    const QString &NAMES() const { return names_; }
    void setNAMES(const QString &value);
    const QString &POSTNO() const { return postno_; }
    void setPOSTNO(const QString &value);
    const QString &ADD1() const { return add1_; }
    void setADD1(const QString &value);
    const QString &ADD2() const { return add2_; }
    void setADD2(const QString &value);
    const QString &TELS() const { return tels_; }
    void setTELS(const QString &value);
    const QString &CHIKU() const { return chiku_; }
    void setCHIKU(const QString &value);
    // The closing day. A day above 31 becomes 31; so does a day below 1 (0 and negative days
    // cannot be billed on, and "no day" commonly means the month's end), so SIME is always 1
    // to 31.
    int SIME() const { return sime_; }
    void setSIME(int value);
    // The opening balance as a currency value (ten-thousandths of a yen), stored plainly. The
    // column M10_KURI holds yen: RecRead takes recfield::CurrencyFromYen of it, RecWrite writes
    // recfield::YenFromCurrency.
    std::int64_t KURI() const { return kuri_; }
    void setKURI(std::int64_t value);

    // --- Operations -------------------------------------------------------------------------

    // Clears the record (as the constructor), then, unless `code` is empty (answers false at
    // once, no statement, no log line), reads the row of M10 whose M10_CODE is `code` as given
    // (not zero-filled) and whose M10_HISTORY is `history`; a row found sets every field
    // through its setter and the audit fields from the audit columns. Writes the action-log
    // line " 得意先M_読込OK[<CODES>]" or " 得意先M_読込ERROR[<code>]". Answers whether the
    // row was found. A code or history the column cannot match (too long) finds nothing.
    // Other database errors reach the caller.
    bool RecRead(const QString &code, int history);

    // Rec_del(CODES) (its database errors reach the caller), then inserts the fields held as
    // the new live row: M10_REGISTER = DM->MyNameIs (not REGISTERS), M10_SYSINFO = SYSINFO
    // (the change note the caller set), M10_CREATES / M10_CREATER as held; history and update
    // time from the column defaults. When the insert fails with a database error: Error.SQL
    // (DM->SqlLogOutput with the statement and the error's text) and false; the history step
    // is not undone here (the caller rolls back). A text holding a character the database
    // cannot store (db::DbErrorKind::UnstorableCharacter) is the exception: after Error.SQL
    // that DbError is raised, naming the characters, for the screen's message. Otherwise the
    // action-log line " 得意先M_保存OK[<CODES>]" and true.
    bool RecWrite();

    // M10_NAME of the live row of `code` as given (callers zero-fill first); empty when there
    // is none (also for a code longer than the column). Other database errors reach the caller.
    QString Code2Name(const QString &code);

    // The closing date on which a sale or payment made on `date` is billed to customer `code`
    // (as given): SeikyubiOf(the customer's live M10_SIME, date). `date` unchanged when the
    // customer has no live row (or `date` is invalid). Database errors reach the caller.
    QDate GetSeikyubi(const QString &code, const QDate &date);

    // The closing-date rule for closing day `sime` (below 1 or above 31 taken as 31): the
    // `sime`-th of date's month when that is not before `date`'s day, else of the next month
    // (December is followed by January); a month shorter than `sime` days closes on its last
    // day. 20 on 2024-05-21 -> 2024-06-20; 31 on 2024-02-10 -> 2024-02-29; 30 on 2024-01-31 ->
    // 2024-02-29. An invalid date is answered unchanged.
    static QDate SeikyubiOf(int sime, const QDate &date);

    // The balance in yen customer `code` carries into a period that closes after `date`:
    // KURI - NYUU + URI of the customer's latest live invoice (T40V) dated strictly before
    // `date`; when there is none, the opening balance of the customer's live row in yen, read
    // by a second customer record (its RecRead writes its action-log line); 0 for a customer
    // that does not exist. Database errors reach the caller.
    double GetKurikoshi(const QString &code, const QDate &date);

private:
    void clearFields();

    QString codes_;
    QString kanas_;
    QString names_;
    QString postno_;
    QString add1_;
    QString add2_;
    QString tels_;
    QString chiku_;
    int sime_ = kLastClosingDay;
    std::int64_t kuri_ = 0;
};

} // namespace vornex
