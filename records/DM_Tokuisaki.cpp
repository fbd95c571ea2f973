#include "DM_Tokuisaki.h"

#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "Errors.h"
#include "JapaneseText.h"

#include <cmath>
#include <stdexcept>

namespace vornex {

namespace {

bool isAsciiDigits(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// --- Field rules -------------------------------------------------------------------------------

namespace recfield {

QString Code(const QString &text, int width) {
    return LeftBytes(UncutCode(text, width), width);
}

QString UncutCode(const QString &text, int width) {
    const QString trimmed = text.trimmed();
    QString result;
    if (isAsciiDigits(trimmed)) {
        // The number's own digits (leading zeros dropped, any length: a code is never summed,
        // so no integer range applies), then padded to the width as "%.*d" pads.
        qsizetype first = 0;
        while (first < trimmed.size() - 1 && trimmed.at(first) == u'0')
            ++first;
        result = trimmed.mid(first);
        if (result.size() < width)
            result.prepend(QString(width - result.size(), u'0'));
    } else {
        result = trimmed;
    }
    return result;
}

std::int64_t CurrencyFromYen(double yen) {
    // Ties to even, as the currency conversion of the stored floating values always did; the
    // program never changes the floating-point rounding mode, so nearbyint rounds that way.
    const double units = std::nearbyint(yen * double(10000));
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(units) || units >= kLimit || units < -kLimit)
        throw VornexError(QStringLiteral("金額が扱える範囲を超えています"));
    return std::int64_t(units);
}

double YenFromCurrency(std::int64_t units) {
    return double(units) / 10000.0;
}

bool CannotMatch(const db::DbError &e, const QString &param) {
    return (e.kind() == db::DbErrorKind::ValueTooLong ||
            e.kind() == db::DbErrorKind::UnstorableCharacter) &&
           (e.offendingParameters().isEmpty() ||
            e.offendingParameters().contains(param, Qt::CaseInsensitive));
}

} // namespace recfield

// --- TTokuisakiRec -----------------------------------------------------------------------------

const TableDef &TTokuisakiRec::Def() {
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Code, kCodeBytes},
        {QStringLiteral("KANA"), FieldKind::Text, 20},
        {QStringLiteral("NAME"), FieldKind::Text, 40},
        {QStringLiteral("POST"), FieldKind::Text, 7},
        {QStringLiteral("ADD1"), FieldKind::Text, 40},
        {QStringLiteral("ADD2"), FieldKind::Text, 40},
        {QStringLiteral("TEL"), FieldKind::Text, 20},
        {QStringLiteral("CHIKU"), FieldKind::Text, 4},
        {QStringLiteral("SIME"), FieldKind::Integer, 0, kLastClosingDay, 1, kLastClosingDay},
        {QStringLiteral("KURI"), FieldKind::Currency},
    };
    return def;
}

TTokuisakiRec::TTokuisakiRec(const QString &tableName)
    : TMasterRec(tableName, Def(), QStringLiteral("得意先M")) {}

QDate TTokuisakiRec::SeikyubiOf(int sime, const QDate &date) {
    if (!date.isValid())
        return date;
    if (sime < 1 || sime > kLastClosingDay)
        sime = kLastClosingDay;
    int year = date.year();
    int month = date.month();
    if (sime < date.day()) {
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    const int last = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, qMin(sime, last));
}

QDate TTokuisakiRec::GetSeikyubi(const QString &code, const QDate &date) {
    if (!date.isValid())
        return date;
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT ") + TBLNM + QStringLiteral("_SIME FROM ") + TBLNM +
                   QStringLiteral("v") + QLatin1Char('\n') + QStringLiteral("WHERE ") + TBLNM +
                   QStringLiteral("_CODE=:_CODE") + QLatin1Char('\n') +
                   QStringLiteral("ORDER BY ") + TBLNM + QStringLiteral("_CODE"));
        TBL.setParam(QStringLiteral("_CODE"), code);
        try {
            rows = TBL.open();
        } catch (const db::DbError &e) {
            if (!recfield::CannotMatch(e, QStringLiteral("_CODE")))
                throw;
        }
    }
    if (rows.isEmpty())
        return date;
    // A Null closing day reads as 0, which counts as the month's end.
    return SeikyubiOf(rows.value(0, 0).toInt(), date);
}

double TTokuisakiRec::GetKurikoshi(const QString &code, const QDate &date) {
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT T40_KURI-T40_NYUU+T40_URI as amount\n"
                                  "FROM T40V\n"
                                  "WHERE T40_M10_CODE=:keyword1\n"
                                  "AND T40_DATE<:keyword2\n"
                                  "ORDER BY T40_DATE desc\n"
                                  "ROWS 1 TO 1;"));
        TBL.setParam(QStringLiteral("keyword1"), code);
        TBL.setParam(QStringLiteral("keyword2"), date);
        try {
            rows = TBL.open();
        } catch (const db::DbError &e) {
            if (!recfield::CannotMatch(e, QStringLiteral("keyword1")))
                throw;
        }
    }
    if (!rows.isEmpty())
        return rows.value(0, 0).toDouble();
    // No earlier invoice: the opening balance, read by a record of its own so that this one
    // keeps what it holds.
    TTokuisakiRec customer(TBLNM);
    if (!customer.RecRead(code, 0))
        return 0;
    return recfield::YenFromCurrency(customer.KURI());
}

} // namespace vornex
