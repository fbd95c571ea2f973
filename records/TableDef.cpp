/*
 * Applies one list of field definitions to a record's whole path between memory and database.
 * FieldValues::set passes a value through normalised and notes with fits whether it was cut; read
 * brings a stored row in through fromColumn, and bind sends the values out through toColumn. The
 * SQL texts are built from the same list, and column gives both the column names and the parameter
 * names, so the two agree. Values and overlong marks are parallel lists indexed by field position,
 * which clear must size before anything else touches them.
 */
#include "TableDef.h"

#include "Common.h"
#include "DM_Tokuisaki.h"
#include "JapaneseText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vornex {

Value DateParam(const QDate &date) {
    return date.isValid() ? Value(QDateTime(date, QTime(0, 0))) : Value::null();
}

TableDef::TableDef(std::initializer_list<FieldDef> fields) : fields_(fields) {}

QString TableDef::column(const QString &table, int index) const {
    return table + QLatin1Char('_') + field(index).name;
}

int TableDef::indexOf(QAnyStringView name) const {
    for (int i = 0; i < size(); ++i)
        if (QAnyStringView::compare(fields_.at(i).name, name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Value TableDef::cleared(int index) const {
    const FieldDef &f = field(index);
    switch (f.kind) {
    case FieldKind::Code:
    case FieldKind::Text:
        return QString();
    case FieldKind::Integer:
        return f.fallback;
    case FieldKind::Currency:
        return std::int64_t(0);
    case FieldKind::Number:
        return 0.0;
    // The clock is read at each clear, so a record held past midnight keeps the earlier day until
    // it is cleared again.
    case FieldKind::Date:
        return QDate::currentDate();
    case FieldKind::DateOrNone:
        return QDate();
    case FieldKind::Flag:
        return f.fallback != 0;
    }
    return Value();
}

Value TableDef::normalised(int index, const Value &value) const {
    const FieldDef &f = field(index);
    switch (f.kind) {
    case FieldKind::Code:
        return recfield::Code(value.toString(), f.bytes);
    case FieldKind::Text:
        // A width in characters takes precedence over one in bytes; fits makes the same choice and
        // must stay in step.
        return f.chars > 0 ? value.toString().left(f.chars) : LeftBytes(value.toString(), f.bytes);
    case FieldKind::Integer: {
        const int n = value.toInt();
        // A number out of range is replaced, not clamped: with low 0, high 2 and fallback 0, a 5
        // becomes 0, not 2.
        return n < f.low || n > f.high ? f.fallback : n;
    }
    case FieldKind::Currency:
        // Expects ten-thousandths of a yen already; yen from a column are converted in fromColumn
        // instead.
        return value.toInt64();
    case FieldKind::Number:
        return value.toDouble();
    case FieldKind::Date:
        return value.toDate();
    case FieldKind::DateOrNone: {
        const QDate date = value.toDate();
        return date == zeroDate() ? QDate() : date;
    }
    case FieldKind::Flag:
        // For anything but a Bool only 1 means set, so 2 or -1 reads as not set.
        return value.type() == Value::Type::Bool ? value.toBool() : value.toInt() == 1;
    }
    return value;
}

bool TableDef::fits(int index, const Value &value) const {
    const FieldDef &f = field(index);
    switch (f.kind) {
    case FieldKind::Code: {
        // Measured on the code before the cut, since the result of normalised has already lost the
        // excess.
        const QString code = recfield::UncutCode(value.toString(), f.bytes);
        return LeftBytes(code, f.bytes) == code;
    }
    case FieldKind::Text: {
        const QString text = value.toString();
        return f.chars > 0 ? text.size() <= f.chars : LeftBytes(text, f.bytes) == text;
    }
    default:
        return true;
    }
}

Value TableDef::fromColumn(int index, const Value &column) const {
    // Currency alone changes its unit on the way in: 500 yen in the column is held as 5000000. The
    // other kinds follow the same rule as a value that is set.
    if (field(index).kind == FieldKind::Currency)
        return recfield::CurrencyFromYen(column.toDouble());
    return normalised(index, column);
}

Value TableDef::toColumn(int index, const Value &value) const {
    switch (field(index).kind) {
    case FieldKind::Currency:
        return recfield::YenFromCurrency(value.toInt64());
    case FieldKind::Flag:
        return value.toBool() ? 1 : 0;
    case FieldKind::Date:
    case FieldKind::DateOrNone:
        return DateParam(value.toDate());
    default:
        return value;
    }
}

// The INSERT names no columns, so the database fills the archive table by position: the order of
// the definition, then of the audit list, must match that table's columns. The condition goes into
// the text as given.
QString TableDef::archiveSql(const QString &table, const QString &where) const {
    QStringList columns;
    for (int i = 0; i < size(); ++i) {
        const FieldDef &f = field(i);
        if (!f.archived)
            continue;
        // archiveAs wins when both literals are given, as the row's own value is then not read at
        // all.
        if (f.archiveAs)
            columns << QString::fromLatin1(f.archiveAs) + QStringLiteral(" as ") + column(table, i);
        else if (f.archiveNull)
            columns << QStringLiteral("coalesce(%1, %2) as %1")
                           .arg(column(table, i), QString::fromLatin1(f.archiveNull));
        else
            columns << column(table, i);
    }
    for (const char *audit :
         {"_HISTORY", "_UPDATE", "_REGISTER", "_SYSINFO", "_CREATES", "_CREATER"})
        columns << table + QLatin1String(audit);
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral("b\nSELECT ") +
           columns.join(QStringLiteral(", ")) + QStringLiteral("\nFROM ") + table +
           QStringLiteral("\nWHERE ") + where;
}

void TableDef::bind(db::Statement &statement, const QString &table,
                    const QList<Value> &values) const {
    // Covers the field parameters only; the four audit parameters that insertSql adds must be set
    // separately. A shorter value list leaves the remaining parameters unset.
    for (int i = 0; i < size() && i < values.size(); ++i)
        statement.setParam(column(table, i), toColumn(i, values.at(i)));
}

QString TableDef::insertSql(const QString &table) const {
    QStringList columns;
    for (int i = 0; i < size(); ++i)
        columns << column(table, i);
    // _HISTORY and _UPDATE are left out, so a new row gets the database's defaults for them.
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

FieldValues::FieldValues(const TableDef &def) : def_(def) {
    clear();
}

Value FieldValues::get(QAnyStringView name) const {
    const int index = def_.indexOf(name);
    return index < 0 ? Value() : values_.at(index);
}

void FieldValues::set(int index, const Value &value) {
    values_[index] = def_.normalised(index, value);
    // Judged on the value as given, because the kept one is already cut and would always fit. A
    // later value that fits takes the mark away again.
    overlong_[index] = !def_.fits(index, value);
}

void FieldValues::set(QAnyStringView name, const Value &value) {
    const int index = def_.indexOf(name);
    if (index >= 0)
        set(index, value);
}

void FieldValues::clear() {
    values_.clear();
    values_.reserve(def_.size());
    for (int i = 0; i < def_.size(); ++i)
        values_ << def_.cleared(i);
    overlong_.fill(false, def_.size());
}

void FieldValues::read(const DataSet &rows, const QString &table, int row) {
    for (int i = 0; i < def_.size(); ++i)
        values_[i] = def_.fromColumn(i, rows.value(row, def_.column(table, i)));
    // The marks belong to the values just replaced; left standing, they would make bind refuse a
    // row for a text it no longer holds.
    overlong_.fill(false, def_.size());
}

int FieldValues::firstOverlong() const {
    return int(overlong_.indexOf(true));
}

void FieldValues::bind(db::Statement &statement, const QString &table) const {
    // Checked before any parameter is set, so a refusal leaves the statement as it was. Only the
    // first overlong column is named; without an active RefuseCutTexts the cut text is bound.
    if (const int at = firstOverlong(); at >= 0 && RefuseCutTexts::active()) {
        const QString column = def_.column(table, at);
        db::DbErrorDetails d;
        d.kind = db::DbErrorKind::ValueTooLong;
        d.text = QStringLiteral("value longer than its column: ") + column;
        d.offendingParameters << column;
        throw db::DbError(std::move(d));
    }
    def_.bind(statement, table, values_);
}

} // namespace vornex
