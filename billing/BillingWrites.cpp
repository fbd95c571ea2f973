#include "BillingWrites.h"

#include "Common.h"
#include "DM_Seikyusyo.h"
#include "DataModule.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace vornex {

namespace {

// How a write is written into the blob: one line per write, its kind letter and its values
// separated by ";". Numbers in their shortest exact form, timestamps as "yyyy-MM-dd
// HH:mm:ss.zzz", texts as UTF-8 with "%", ";" and the line end written "%25", "%3B", "%0A";
// an empty value is Null.
constexpr char kKindLetters[] = {'S', 'I', 'L', 'F', 'B', 'P'};

QByteArray encoded(const Value &value) {
    switch (value.type()) {
    case Value::Type::Null:
        return {};
    case Value::Type::Bool:
        return value.toBool() ? "1" : "0";
    case Value::Type::Int:
        return QByteArray::number(value.toInt64());
    case Value::Type::Double:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Value::Type::Date:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case Value::Type::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    default: {
        QByteArray text = value.toString().toUtf8();
        text.replace('%', "%25").replace(';', "%3B").replace('\n', "%0A");
        return text;
    }
    }
}

// The statements each write runs alone, for the report of a failure.
QString shiftSql() {
    return QStringLiteral("update T40\nset T40_HISTORY = T40_HISTORY+1\n"
                          "where T40_CODE = :ICD\norder by T40_HISTORY desc;");
}

QString flagLaterSql() {
    return QStringLiteral("UPDATE T40 SET T40_CALC='1', T40_SYSINFO=:info\n"
                          "WHERE T40_M10_CODE=:keyword1 and T40_DATE>:keyword2 "
                          "and T40_HISTORY+0=0");
}

QString flagOneSql() {
    return QStringLiteral("UPDATE T40 SET T40_CALC=1\nWHERE T40_CODE=:_CODE and T40_HISTORY=0");
}

// The assignment of the credit-sale lines (T11, live rows only) or payments (T20). Rows
// already on the invoice and marked billed keep their version.
QString assignSql(const QString &table, bool liveOnly) {
    const QString p = table + QLatin1Char('_');
    return QStringLiteral("UPDATE %1 SET %2SYSEIF='0', %2T40_CODE=:keyword3\n"
                          "WHERE %2M10_CODE=:keyword1 and %2SDATE=:keyword2")
               .arg(table, p) +
           (liveOnly ? QStringLiteral(" and %1HISTORY+0=0").arg(p) : QString()) +
           QStringLiteral("\nand (%1SYSEIF IS DISTINCT FROM 0 or "
                          "%1T40_CODE IS DISTINCT FROM :keyword3)")
               .arg(p);
}

QString insertSql() {
    return TSeikyusyoRec::Def().insertSql(QStringLiteral("T40"));
}

// The single statements with their parameter names in the order a write keeps its values.
struct KindSql {
    QString sql;
    QStringList names;
};

KindSql kindSql(BillingWrites::Kind kind) {
    using K = BillingWrites::Kind;
    switch (kind) {
    case K::Shift:
        return {shiftSql(), {QStringLiteral("ICD")}};
    case K::Insert: {
        QStringList names;
        const TableDef &def = TSeikyusyoRec::Def();
        for (int i = 0; i < def.size(); ++i)
            names << def.column(QStringLiteral("T40"), i);
        names << QStringLiteral("T40_REGISTER") << QStringLiteral("T40_SYSINFO")
              << QStringLiteral("T40_CREATES") << QStringLiteral("T40_CREATER");
        return {insertSql(), names};
    }
    case K::FlagLater:
        return {flagLaterSql(),
                {QStringLiteral("keyword1"), QStringLiteral("keyword2"), QStringLiteral("info")}};
    case K::FlagOne:
        return {flagOneSql(), {QStringLiteral("_CODE")}};
    case K::AssignLines:
    case K::AssignPayments:
        return {
            assignSql(kind == K::AssignLines ? QStringLiteral("T11") : QStringLiteral("T20"),
                      kind == K::AssignLines),
            {QStringLiteral("keyword1"), QStringLiteral("keyword2"), QStringLiteral("keyword3")}};
    }
    return {};
}

// The block that makes the writes of the blob :OPS in order. Variables inside the block are
// written "::name" (a single colon reaches the server). When a write fails, its index is left
// in the transaction's context ("VORNEX_BILLING_WRITE") and the error goes on to the caller
// with every write of the block undone.
QString blockSql() {
    // A text value: "%" escapes undone, then read as UTF-8. The escapes are written with "\x01"
    // for "%" until the whole text is put together, so that QString::arg leaves them alone.
    const auto text = [](const QString &field) {
        return QStringLiteral("CAST(IIF(POSITION('\x01', ::%1) > 0, REPLACE(REPLACE(REPLACE(::%1, "
                              "'\x01"
                              "3B', ';'), '\x01"
                              "0A', ASCII_CHAR(10)), '\x01"
                              "25', "
                              "'\x01'), ::%1) AS VARCHAR(400) CHARACTER SET UTF8)")
            .arg(field);
    };
    const auto number = [](const QString &field) {
        return QStringLiteral("CAST(::%1 AS DOUBLE PRECISION)").arg(field);
    };
    const auto stamp = [](const QString &field) {
        return QStringLiteral("CAST(NULLIF(::%1, '') AS TIMESTAMP)").arg(field);
    };
    const auto integer = [](const QString &field) {
        return QStringLiteral("CAST(::%1 AS INTEGER)").arg(field);
    };
    using K = BillingWrites::Kind;
    // How each value of a write is read from its field f2, f3, ... (the write's own order).
    const auto readers = [&](K kind) -> QList<std::function<QString(const QString &)>> {
        switch (kind) {
        case K::Shift:
        case K::FlagOne:
            return {number};
        case K::Insert:
            return {number,  stamp,   text,    number, number, number,
                    integer, integer, integer, text,   stamp,  text};
        case K::FlagLater:
            return {text, stamp, text};
        case K::AssignLines:
        case K::AssignPayments:
            return {text, stamp, number};
        }
        return {};
    };
    // The statement a write runs alone, its parameters replaced by the write's fields
    // (T40_REGISTER by the block's REG).
    const auto inBlock = [&](K kind) {
        const KindSql single = kindSql(kind);
        const auto read = readers(kind);
        QHash<QString, QString> expressions;
        int value = 0;
        for (const QString &name : single.names) {
            if (name == QStringLiteral("T40_REGISTER")) {
                expressions.insert(name, QStringLiteral("::REG"));
                continue;
            }
            expressions.insert(name, read.at(value)(QStringLiteral("f%1").arg(value + 2)));
            ++value;
        }
        static const QRegularExpression parameter(QStringLiteral(":([A-Za-z_][A-Za-z0-9_$]*)"));
        QString sql;
        qsizetype from = 0;
        for (const QRegularExpressionMatch &m : parameter.globalMatch(single.sql)) {
            sql += single.sql.mid(from, m.capturedStart() - from) +
                   expressions.value(m.captured(1), m.captured(0));
            from = m.capturedEnd();
        }
        sql += single.sql.mid(from);
        sql = sql.trimmed();
        if (sql.endsWith(QLatin1Char(';')))
            sql.chop(1);
        return QStringLiteral("        ") + sql + QStringLiteral(";\n");
    };
    QString writes;
    for (K kind :
         {K::Shift, K::Insert, K::FlagLater, K::FlagOne, K::AssignLines, K::AssignPayments})
        writes += QStringLiteral("      %1IF (k = '%2') THEN\n")
                      .arg(kind == K::Shift ? QString() : QStringLiteral("ELSE "))
                      .arg(QLatin1Char(kKindLetters[int(kind)])) +
                  inBlock(kind);
    QString fields;
    QString clear;
    QString store;
    for (int i = 2; i <= 13; ++i) {
        fields += QStringLiteral("DECLARE f%1 VARCHAR(2000) CHARACTER SET NONE;\n").arg(i);
        clear += QStringLiteral("      f%1 = NULL;\n").arg(i);
        store += QStringLiteral("        %1IF (i = %2) THEN f%2 = fld;\n")
                     .arg(i == 2 ? QString() : QStringLiteral("ELSE "))
                     .arg(i);
    }
    QString sql =
        QStringLiteral("EXECUTE BLOCK (OPS BLOB SUB_TYPE TEXT CHARACTER SET NONE = :OPS,\n"
                       "               REG VARCHAR(32) CHARACTER SET UTF8 = :REG)\n"
                       "AS\n"
                       "DECLARE total INTEGER;\n"
                       "DECLARE pos INTEGER = 1;\n"
                       "DECLARE n INTEGER = 0;\n"
                       "DECLARE p INTEGER;\n"
                       "DECLARE q INTEGER;\n"
                       "DECLARE i INTEGER;\n"
                       "DECLARE buf VARCHAR(8000) CHARACTER SET NONE = '';\n"
                       "DECLARE line VARCHAR(2000) CHARACTER SET NONE;\n"
                       "DECLARE fld VARCHAR(2000) CHARACTER SET NONE;\n"
                       "DECLARE k CHAR(1) CHARACTER SET NONE;\n") +
        fields +
        QStringLiteral("BEGIN\n"
                       "  total = OCTET_LENGTH(OPS);\n"
                       "  WHILE (pos <= total) DO\n"
                       "  BEGIN\n"
                       "    buf = buf || SUBSTRING(OPS FROM pos FOR 4000);\n"
                       "    pos = pos + 4000;\n"
                       "    p = POSITION(ASCII_CHAR(10), buf);\n"
                       "    WHILE (p > 0) DO\n"
                       "    BEGIN\n"
                       "      line = SUBSTRING(buf FROM 1 FOR p - 1);\n"
                       "      buf = SUBSTRING(buf FROM p + 1);\n"
                       "      k = SUBSTRING(line FROM 1 FOR 1);\n"
                       "      line = SUBSTRING(line FROM 3);\n") +
        clear +
        QStringLiteral("      i = 2;\n"
                       "      WHILE (line IS NOT NULL) DO\n"
                       "      BEGIN\n"
                       "        q = POSITION(';', line);\n"
                       "        IF (q = 0) THEN BEGIN fld = line; line = NULL; END\n"
                       "        ELSE BEGIN fld = SUBSTRING(line FROM 1 FOR q - 1); "
                       "line = SUBSTRING(line FROM q + 1); END\n") +
        store +
        QStringLiteral("        i = i + 1;\n"
                       "      END\n") +
        writes +
        QStringLiteral("      n = n + 1;\n"
                       "      p = POSITION(ASCII_CHAR(10), buf);\n"
                       "    END\n"
                       "  END\n"
                       "  WHEN ANY DO\n"
                       "  BEGIN\n"
                       "    RDB$SET_CONTEXT('USER_TRANSACTION', 'VORNEX_BILLING_WRITE', n);\n"
                       "    EXCEPTION;\n"
                       "  END\n"
                       "END");
    return sql.replace(QLatin1Char('\x01'), QLatin1Char('%'));
}

} // namespace

BillingWrites::BillingWrites(db::Connection &connection, const QString &register_)
    : connection_(connection), block_(connection, blockSql()), register_(register_) {}

void BillingWrites::add(Kind kind, QList<Value> values, const QString &logLine) {
    writes_.append({kind, std::move(values), logLine});
}

void BillingWrites::shift(double code) {
    add(Kind::Shift, {code});
}

void BillingWrites::insert(double code, const QDate &date, const QString &customer, double kuri,
                           double nyuu, double uri, bool calc, bool print, bool reprint,
                           const QString &sysinfo, const QDateTime &creates, const QString &creater,
                           const QString &logLine) {
    add(Kind::Insert,
        {code, DateParam(date), customer, kuri, nyuu, uri, int(calc), int(print), int(reprint),
         sysinfo, creates.isValid() ? Value(creates) : Value::null(), creater},
        logLine);
}

void BillingWrites::flagLater(const QString &customer, const QDate &date, const QString &note) {
    add(Kind::FlagLater, {customer, DateParam(date), note});
}

void BillingWrites::flagOne(double code) {
    add(Kind::FlagOne, {code});
}

void BillingWrites::assign(Kind kind, const QString &customer, const QDateTime &closing,
                           double invoice) {
    add(kind, {customer, closing, invoice});
}

std::optional<BillingWrites::Failure> BillingWrites::send() {
    if (writes_.isEmpty())
        return std::nullopt;
    QByteArray ops;
    for (const Write &w : std::as_const(writes_)) {
        ops += kKindLetters[int(w.kind)];
        for (const Value &v : w.values) {
            ops += ';';
            ops += encoded(v);
        }
        ops += '\n';
    }
    block_.setParam(QStringLiteral("OPS"), ops);
    block_.setParam(QStringLiteral("REG"), register_);
    try {
        block_.execute();
    } catch (const db::DbError &e) {
        int index = 0;
        try {
            index = db::Statement(connection_,
                                  QStringLiteral("SELECT RDB$GET_CONTEXT('USER_TRANSACTION', "
                                                 "'VORNEX_BILLING_WRITE') FROM RDB$DATABASE"))
                        .open()
                        .value(0, 0)
                        .toInt();
        } catch (const db::DbError &) {
            // The write is then reported as the first.
        }
        index = std::clamp(index, 0, int(writes_.size()) - 1);
        return Failure{index, writes_.at(index).kind, e};
    }
    for (const Write &w : std::as_const(writes_))
        if (!w.logLine.isEmpty())
            WriteActionLogQuietly(w.logLine);
    writes_.clear();
    return std::nullopt;
}

QString BillingWrites::customerOf(const Failure &failure) const {
    const QList<Value> &values = writes_.at(failure.index).values;
    switch (failure.kind) {
    case Kind::Insert:
        return values.at(2).toString();
    case Kind::FlagLater:
    case Kind::AssignLines:
    case Kind::AssignPayments:
        return values.at(0).toString();
    case Kind::Shift:
    case Kind::FlagOne:
        break;
    }
    return {};
}

double BillingWrites::invoiceOf(const Failure &failure) const {
    const QList<Value> &values = writes_.at(failure.index).values;
    switch (failure.kind) {
    case Kind::Shift:
    case Kind::FlagOne:
    case Kind::Insert:
        return values.at(0).toDouble();
    case Kind::AssignLines:
    case Kind::AssignPayments:
        return values.at(2).toDouble();
    case Kind::FlagLater:
        break;
    }
    return 0;
}

void BillingWrites::logFailure(const Failure &failure) const {
    const KindSql sql = kindSql(failure.kind);
    QList<Value> values = writes_.at(failure.index).values;
    if (failure.kind == Kind::Insert)
        values.insert(TSeikyusyoRec::Def().size(), register_);
    QList<db::ParameterValue> parameters;
    for (int i = 0; i < values.size() && i < sql.names.size(); ++i)
        parameters.append({sql.names.at(i), values.at(i)});
    DM->SqlLogOutput(sql.sql, parameters, failure.error.text());
}

} // namespace vornex
