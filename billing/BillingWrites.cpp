/*
 * Queues the changes of a billing run to invoices (T40), credit-sale lines (T11) and payments
 * (T20), and sends them to the database as one block. The queueing methods only append a kind and
 * its values to the list of writes; nothing reaches the database before send(), which copies the
 * list into the block in the same order. A failure comes back as an index into that list, so the
 * list is kept after a failed send for customerOf, invoiceOf and logFailure to look up. The order
 * of a kind's values is shared by its parameter names, its reads and those lookups, and must
 * change in all of them together.
 */
#include "BillingWrites.h"

#include "Common.h"
#include "DM_Seikyusyo.h"
#include "DataModule.h"

#include <algorithm>
#include <functional>

namespace vornex {

namespace {

// The letter of each kind in the blob of the writes (db::WriteBlock), in the order of Kind.
constexpr char kKindLetters[] = {'S', 'I', 'L', 'F', 'B', 'P'};

// The statements each write runs alone, for the report of a failure.
QString shiftSql() {
    // Descending order raises the oldest version first: 2 becomes 3, then 1 becomes 2, then 0
    // becomes 1, so no two versions of an invoice share a number midway. Afterwards version 0 is
    // free for a new row.
    return QStringLiteral("update T40\nset T40_HISTORY = T40_HISTORY+1\n"
                          "where T40_CODE = :ICD\norder by T40_HISTORY desc;");
}

// Strictly later invoices only: the one dated exactly keyword2 is left alone. In Firebird the +0
// keeps an index on T40_HISTORY from being used for that condition.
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
    // Column prefix, such as "T11_" for table T11.
    const QString p = table + QLatin1Char('_');
    // IS DISTINCT FROM treats null as an ordinary value, so a row with no invoice number yet is
    // still picked up, where <> would pass over it. For invoice 120, a row with SYSEIF 0 and
    // T40_CODE 120 is skipped, while one with T40_CODE null or 119 is updated.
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
        // These names pair by position with the values queued by insert(). T40_REGISTER belongs to
        // the tenth value, so the definition has to supply exactly nine columns, in the order code
        // to reprint.
        const TableDef &def = TSeikyusyoRec::Def();
        for (int i = 0; i < def.size(); ++i)
            names << def.column(QStringLiteral("T40"), i);
        names << QStringLiteral("T40_REGISTER") << QStringLiteral("T40_SYSINFO")
              << QStringLiteral("T40_CREATES") << QStringLiteral("T40_CREATER");
        return {insertSql(), names};
    }
    case K::FlagLater:
        // The names follow the order of the queued values, not their order in the SQL text, where
        // :info comes first.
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

// The kinds of write of the block, in the order of Kind: each the statement it runs alone and
// how its values are read from the blob.
QList<db::WriteBlock::Kind> blockKinds() {
    using K = BillingWrites::Kind;
    using R = db::WriteBlock::Read;
    // One read for each queued value, in the same order; an insert has thirteen of both.
    const auto reads = [](K kind) -> QList<R> {
        switch (kind) {
        case K::Shift:
        case K::FlagOne:
            return {R::Number};
        case K::Insert:
            return {R::Number,  R::Stamp,   R::Text, R::Number, R::Number, R::Number, R::Integer,
                    R::Integer, R::Integer, R::Text, R::Text,   R::Stamp,  R::Text};
        case K::FlagLater:
            return {R::Text, R::Stamp, R::Text};
        case K::AssignLines:
        case K::AssignPayments:
            return {R::Text, R::Stamp, R::Number};
        }
        return {};
    };
    QList<db::WriteBlock::Kind> kinds;
    // A kind's position in this list is its enum number, because send() passes int(w.kind) to the
    // block. A new kind has to be added at the same place here, in the enum and in kKindLetters.
    for (K kind :
         {K::Shift, K::Insert, K::FlagLater, K::FlagOne, K::AssignLines, K::AssignPayments}) {
        const KindSql single = kindSql(kind);
        kinds.append({kKindLetters[int(kind)], single.sql, single.names, reads(kind)});
    }
    return kinds;
}

} // namespace

BillingWrites::BillingWrites(db::Connection &connection, const QString &register_)
    : block_(connection, blockKinds(), QStringLiteral("VORNEX_BILLING_WRITE")),
      register_(register_) {}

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
    // The flags go in as 0 or 1 to match their Integer reads, and an invalid creation time is
    // stored as null. The log line is held back until the send has succeeded.
    add(Kind::Insert,
        {code, DateParam(date), customer, kuri, nyuu, uri, int(calc), int(print), int(reprint),
         register_, sysinfo, creates.isValid() ? Value(creates) : Value::null(), creater},
        logLine);
}

void BillingWrites::flagLater(const QString &customer, const QDate &date, const QString &note) {
    add(Kind::FlagLater, {customer, DateParam(date), note});
}

void BillingWrites::flagOne(double code) {
    add(Kind::FlagOne, {code});
}

// Takes only AssignLines or AssignPayments, whose three values have this layout. The closing time
// is compared for equality, so rows of other closings are untouched.
void BillingWrites::assign(Kind kind, const QString &customer, const QDateTime &closing,
                           double invoice) {
    add(kind, {customer, closing, invoice});
}

std::optional<BillingWrites::Failure> BillingWrites::send() {
    if (writes_.isEmpty())
        return std::nullopt;
    // The block is rebuilt from the list on every send, so its indexes match those of writes_.
    block_.clear();
    for (const Write &w : std::as_const(writes_))
        block_.add(int(w.kind), w.values);
    if (const std::optional<db::WriteBlock::Failure> failed = block_.send()) {
        block_.clear();
        return Failure{failed->index, writes_.at(failed->index).kind, failed->error};
    }
    // Reached only when the whole block went through, so the action log gets no line for a write
    // that failed.
    for (const Write &w : std::as_const(writes_))
        if (!w.logLine.isEmpty())
            WriteActionLogQuietly(w.logLine);
    writes_.clear();
    return std::nullopt;
}

// Valid only for a failure of the latest send, while the list is unchanged. Shift and FlagOne
// carry just an invoice number, so they give an empty string.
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

// FlagLater covers a range of invoices instead of one, so it gives 0.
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
    const QList<Value> &values = writes_.at(failure.index).values;
    QList<db::ParameterValue> parameters;
    // Stops at the shorter list, so a mismatch between names and values cannot index past the end
    // while a failure is being reported.
    for (int i = 0; i < values.size() && i < sql.names.size(); ++i)
        parameters.append({sql.names.at(i), values.at(i)});
    DM->SqlLogOutput(sql.sql, parameters, failure.error.text());
}

} // namespace vornex
