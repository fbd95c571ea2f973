#pragma once

// The customer master record (M10) and the field rules the records share.
//
// The customer is a master record (MasterRec.h) with its address, closing day and opening
// balance; it also answers billing's two questions: on which closing date a day is billed
// (GetSeikyubi) and what balance the customer carries into a period (GetKurikoshi).
//
// Not for use from several threads; DM must be installed for the whole life of a record. Every
// operation uses the record's own statement, one at a time; a look-up needed while walking the
// result of another needs a second record.

#include "DbError.h"
#include "MasterRec.h"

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
// The code before the cut to `width`: Code(text, width) is this text's first `width` bytes, and
// the two are equal when the code fits.
QString UncutCode(const QString &text, int width);

// A yen amount (a DOUBLE PRECISION column) as a currency value in ten-thousandths of a yen:
// times 10,000, rounded to the nearest whole number, ties to even. Raises VornexError
// "金額が扱える範囲を超えています" when the value is not finite or lies outside the currency
// range (about ±922 trillion yen).
std::int64_t CurrencyFromYen(double yen);
// A currency value as yen: units / 10,000.
double YenFromCurrency(std::int64_t units);

// Whether a database error of a look-up says that parameter `param` cannot match any stored
// value (too long for its column, or holding a character the database cannot store), so that
// the look-up simply finds nothing.
bool CannotMatch(const db::DbError &e, const QString &param);

} // namespace recfield

// --- TTokuisakiRec -----------------------------------------------------------------------------

class TTokuisakiRec : public TMasterRec {
public:
    // Widths in Shift-JIS bytes.
    static constexpr int kCodeBytes = 4;
    // The latest closing day: also the month's last day.
    static constexpr int kLastClosingDay = 31;

    // The fields of M10 in column order.
    static const TableDef &Def();

    // Callers pass "M10". The record starts cleared, as after a RecRead that found nothing: a
    // new customer created now by DM->MyNameIs, SIME 31, KURI 0. Raises what TTblRec raises.
    explicit TTokuisakiRec(const QString &tableName = QStringLiteral("M10"));

    // --- Fields (M10_CODE ... M10_KURI) -----------------------------------------------------

    // CODES (width 4), NAMES (40 bytes) and KANAS (20) are TMasterRec's. The others keep their
    // first N bytes: POSTNO 7, ADD1 40, ADD2 40, TELS 20, CHIKU 4 (a district code, not
    // zero-filled).
    QString POSTNO() const { return text("POST"); }
    void setPOSTNO(const QString &value) { set("POST", value); }
    QString ADD1() const { return text("ADD1"); }
    void setADD1(const QString &value) { set("ADD1", value); }
    QString ADD2() const { return text("ADD2"); }
    void setADD2(const QString &value) { set("ADD2", value); }
    QString TELS() const { return text("TEL"); }
    void setTELS(const QString &value) { set("TEL", value); }
    QString CHIKU() const { return text("CHIKU"); }
    void setCHIKU(const QString &value) { set("CHIKU", value); }
    // The closing day. A day above 31 becomes 31; so does a day below 1 (0 and negative days
    // cannot be billed on, and "no day" commonly means the month's end), so SIME is always 1
    // to 31.
    int SIME() const { return Field(QStringLiteral("SIME")).toInt(); }
    void setSIME(int value) { set("SIME", value); }
    // The opening balance as a currency value (ten-thousandths of a yen), stored plainly. The
    // column M10_KURI holds yen: RecRead takes recfield::CurrencyFromYen of it, RecWrite writes
    // recfield::YenFromCurrency.
    std::int64_t KURI() const { return Field(QStringLiteral("KURI")).toInt64(); }
    void setKURI(std::int64_t value) { set("KURI", Value(value)); }

    // --- Operations -------------------------------------------------------------------------

    // RecRead, RecWrite and Code2Name (M10_NAME) are TMasterRec's, with the action-log word
    // "得意先M".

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
};

} // namespace vornex
