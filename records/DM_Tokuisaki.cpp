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

const QString kWord = QStringLiteral("得意先M");

TDM &dataModule() {
    if (!DM)
        throw std::logic_error("record used without an installed data module (DM)");
    return *DM;
}

bool isAsciiDigits(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A parameter the column cannot match: too long for it, or with a character the database
// cannot hold. No stored row can equal such a value, so a look-up finds nothing.
bool cannotMatch(const db::DbError &e, const QString &param) {
    return (e.kind() == db::DbErrorKind::ValueTooLong ||
            e.kind() == db::DbErrorKind::UnstorableCharacter) &&
           (e.offendingParameters().isEmpty() ||
            e.offendingParameters().contains(param, Qt::CaseInsensitive));
}

} // namespace

// --- Field rules -------------------------------------------------------------------------------

namespace recfield {

QString Code(const QString &text, int width) {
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
    return LeftBytes(result, width);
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

DataSet ReadVersion(db::Statement &tbl, const QString &table, const QString &code, int history) {
    tbl.setSql(QStringLiteral("SELECT * FROM ") + table + QLatin1Char('\n') +
               QStringLiteral("WHERE ") + table + QStringLiteral("_CODE=:_CODE and ") + table +
               QStringLiteral("_HISTORY=:_HISTORY") + QLatin1Char('\n') +
               QStringLiteral("ORDER BY ") + table + QStringLiteral("_CODE,") + table +
               QStringLiteral("_HISTORY"));
    tbl.setParam(QStringLiteral("_CODE"), code);
    tbl.setParam(QStringLiteral("_HISTORY"), history);
    try {
        return tbl.open();
    } catch (const db::DbError &e) {
        if (!cannotMatch(e, QStringLiteral("_CODE")))
            throw;
        return DataSet();
    }
}

QString LiveName(db::Statement &tbl, const QString &table, const QString &nameColumn,
                 const QString &code) {
    tbl.setSql(QStringLiteral("SELECT ") + nameColumn + QStringLiteral(" FROM ") + table +
               QStringLiteral("v") + QLatin1Char('\n') + QStringLiteral("WHERE ") + table +
               QStringLiteral("_CODE=:_CODE") + QLatin1Char('\n') + QStringLiteral("ORDER BY ") +
               table + QStringLiteral("_CODE"));
    tbl.setParam(QStringLiteral("_CODE"), code);
    DataSet rows;
    try {
        rows = tbl.open();
    } catch (const db::DbError &e) {
        if (!cannotMatch(e, QStringLiteral("_CODE")))
            throw;
        return QString();
    }
    return rows.isEmpty() ? QString() : rows.value(0, 0).toString();
}

QString InsertSql(const QString &table, const QStringList &fields) {
    QStringList columns;
    for (const QString &field : fields)
        columns << table + QLatin1Char('_') + field;
    for (const char *audit : {"_REGISTER", "_SYSINFO", "_CREATES", "_CREATER"})
        columns << table + QLatin1String(audit);
    QStringList params;
    for (const QString &column : columns)
        params << QLatin1Char(':') + column;
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + QLatin1Char('\n') +
           QLatin1Char(' ') + columns.join(QStringLiteral(", ")) + QLatin1Char('\n') +
           QStringLiteral(") VALUES (") + QLatin1Char('\n') + params.join(QStringLiteral(", ")) +
           QLatin1Char('\n') + QStringLiteral(");");
}

bool RunInsert(db::Statement &tbl, const QString &word, const QString &code) {
    try {
        tbl.execute();
    } catch (const db::DbError &e) {
        dataModule().SqlLogOutput(tbl, e.text());
        if (e.kind() == db::DbErrorKind::UnstorableCharacter)
            throw;
        return false;
    }
    WriteActionLog(QLatin1Char(' ') + word + QStringLiteral("_保存OK[") + code + QLatin1Char(']'));
    return true;
}

void LogRead(const QString &word, bool found, const QString &code) {
    WriteActionLog(QLatin1Char(' ') + word +
                   (found ? QStringLiteral("_読込OK[") : QStringLiteral("_読込ERROR[")) + code +
                   QLatin1Char(']'));
}

} // namespace recfield

// --- TTokuisakiRec -----------------------------------------------------------------------------

TTokuisakiRec::TTokuisakiRec(const QString &tableName) : TMstTblRec(tableName) {
    clearFields();
}

void TTokuisakiRec::setCODES(const QString &value) {
    codes_ = recfield::Code(value, kCodeBytes);
}
void TTokuisakiRec::setKANAS(const QString &value) {
    kanas_ = LeftBytes(value, kKanaBytes);
}
void TTokuisakiRec::setNAMES(const QString &value) {
    names_ = LeftBytes(value, kNameBytes);
}
void TTokuisakiRec::setPOSTNO(const QString &value) {
    postno_ = LeftBytes(value, kPostBytes);
}
void TTokuisakiRec::setADD1(const QString &value) {
    add1_ = LeftBytes(value, kAddBytes);
}
void TTokuisakiRec::setADD2(const QString &value) {
    add2_ = LeftBytes(value, kAddBytes);
}
void TTokuisakiRec::setTELS(const QString &value) {
    tels_ = LeftBytes(value, kTelBytes);
}
void TTokuisakiRec::setCHIKU(const QString &value) {
    chiku_ = LeftBytes(value, kChikuBytes);
}
void TTokuisakiRec::setSIME(int value) {
    sime_ = (value > kLastClosingDay || value < 1) ? kLastClosingDay : value;
}
void TTokuisakiRec::setKURI(std::int64_t value) {
    kuri_ = value;
}

void TTokuisakiRec::clearFields() {
    codes_.clear();
    kanas_.clear();
    names_.clear();
    postno_.clear();
    add1_.clear();
    add2_.clear();
    tels_.clear();
    chiku_.clear();
    sime_ = kLastClosingDay;
    kuri_ = 0;
    ClearAuditFields();
}

bool TTokuisakiRec::RecRead(const QString &code, int history) {
    clearFields();
    if (code.isEmpty())
        return false;
    DataSet rows;
    {
        CloseGuard close(TBL);
        rows = recfield::ReadVersion(TBL, TBLNM, code, history);
    }
    const bool found = !rows.isEmpty();
    if (found) {
        const auto text = [&](const char *field) {
            return rows.value(0, QString(TBLNM + QLatin1Char('_') + QLatin1String(field)))
                .toString();
        };
        setCODES(text("CODE"));
        setKANAS(text("KANA"));
        setNAMES(text("NAME"));
        setPOSTNO(text("POST"));
        setADD1(text("ADD1"));
        setADD2(text("ADD2"));
        setTELS(text("TEL"));
        setCHIKU(text("CHIKU"));
        setSIME(rows.value(0, QString(TBLNM + QStringLiteral("_SIME"))).toInt());
        setKURI(recfield::CurrencyFromYen(
            rows.value(0, QString(TBLNM + QStringLiteral("_KURI"))).toDouble()));
        ReadAuditFields(rows);
    }
    recfield::LogRead(kWord, found, found ? codes_ : code);
    return found;
}

bool TTokuisakiRec::RecWrite() {
    Rec_del(codes_);
    CloseGuard close(TBL);
    TBL.setSql(recfield::InsertSql(TBLNM, {QStringLiteral("CODE"), QStringLiteral("KANA"),
                                           QStringLiteral("NAME"), QStringLiteral("POST"),
                                           QStringLiteral("ADD1"), QStringLiteral("ADD2"),
                                           QStringLiteral("TEL"), QStringLiteral("CHIKU"),
                                           QStringLiteral("SIME"), QStringLiteral("KURI")}));
    const auto param = [&](const char *field, const Value &value) {
        TBL.setParam(TBLNM + QLatin1Char('_') + QLatin1String(field), value);
    };
    param("CODE", codes_);
    param("KANA", kanas_);
    param("NAME", names_);
    param("POST", postno_);
    param("ADD1", add1_);
    param("ADD2", add2_);
    param("TEL", tels_);
    param("CHIKU", chiku_);
    param("SIME", sime_);
    param("KURI", recfield::YenFromCurrency(kuri_));
    SetAuditParams(TBL);
    return recfield::RunInsert(TBL, kWord, codes_);
}

QString TTokuisakiRec::Code2Name(const QString &code) {
    CloseGuard close(TBL);
    return recfield::LiveName(TBL, TBLNM, TBLNM + QStringLiteral("_NAME"), code);
}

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
            if (!cannotMatch(e, QStringLiteral("_CODE")))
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
            if (!cannotMatch(e, QStringLiteral("keyword1")))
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
