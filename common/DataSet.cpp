/*
 * Keeps a table in memory as a list of columns and a list of rows, where a value belongs to the
 * column at the same position. Methods that add columns or rows therefore pad or cut rows to the
 * column count. Access by name goes through requireColumn, which turns the name into an index or
 * throws; row numbers are the caller's to keep in range.
 */
#include "DataSet.h"

#include "Errors.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vornex {

DataSet::DataSet(QList<Column> columns) : columns_(std::move(columns)) {}

QStringList DataSet::columnNames() const {
    QStringList names;
    names.reserve(columns_.size());
    for (const Column &c : columns_)
        names << c.name;
    return names;
}

int DataSet::columnIndex(QStringView name) const {
    // Searched from the front, so when a query returns two columns of one name, the later one can
    // be reached only by index.
    for (int i = 0; i < columnCount(); ++i) {
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int DataSet::requireColumn(QStringView name) const {
    const int index = columnIndex(name);
    if (index < 0)
        throw VornexError(QStringLiteral("項目 %1 が見つかりません。").arg(name.toString()));
    return index;
}

int DataSet::addColumn(const Column &column) {
    columns_.append(column);
    // Each row grows by a null value, made in place.
    for (QList<Value> &r : rows_)
        r.resize(columnCount());
    return columnCount() - 1;
}

int DataSet::addColumn(const QString &name, Value::Type type) {
    Column c;
    c.name = name;
    c.type = type;
    return addColumn(c);
}

const Value &DataSet::value(int row, QStringView columnName) const {
    return rows_.at(row).at(requireColumn(columnName));
}

void DataSet::setValue(int row, int column, const Value &value) {
    rows_[row][column] = value;
}

void DataSet::setValue(int row, QStringView columnName, const Value &value) {
    rows_[row][requireColumn(columnName)] = value;
}

int DataSet::appendRow() {
    rows_.append(QList<Value>(columnCount()));
    return rowCount() - 1;
}

int DataSet::appendRow(QList<Value> values) {
    // Checked before the resize below, which would otherwise drop the surplus values silently.
    if (values.size() > columnCount())
        throw std::invalid_argument("DataSet::appendRow: more values than columns");
    values.resize(columnCount());
    rows_.append(std::move(values));
    return rowCount() - 1;
}

void DataSet::appendRows(const DataSet &other) {
    rows_.reserve(rows_.size() + other.rows_.size());
    for (const QList<Value> &r : other.rows_) {
        // Cuts surplus values, then the resize fills missing ones: with three columns here, a row
        // of five keeps its first three and a row of two gains one Null.
        QList<Value> copy = r.mid(0, columnCount());
        copy.resize(columnCount());
        rows_.append(std::move(copy));
    }
}

void DataSet::removeRow(int row) {
    rows_.removeAt(row);
}

void DataSet::sort(const QList<SortKey> &keys) {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&keys](const QList<Value> &a, const QList<Value> &b) {
                         // The first key on which the rows differ decides, and later keys only
                         // break ties. Descending turns the comparison round for that key alone.
                         for (const SortKey &k : keys) {
                             const int c = Value::compare(a.at(k.column), b.at(k.column));
                             if (c != 0)
                                 return k.descending ? c > 0 : c < 0;
                         }
                         // Equal rows must answer false both ways, as the sort requires; being
                         // stable, it then leaves them in their earlier order.
                         return false;
                     });
}

void DataSet::sortBy(const QStringList &columnNames) {
    QList<SortKey> keys;
    // All names are resolved before any row moves, so an unknown one throws with the rows still in
    // their old order.
    for (const QString &name : columnNames)
        keys.append(SortKey{requireColumn(name), false});
    sort(keys);
}

} // namespace vornex
