#pragma once

#include "Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vornex {

// One column of a query result, or of a dataset the program builds itself: its name and type.
struct Column {
    QString name;  // the column's name in the result (its alias), as Firebird reports it
    QString field; // the underlying table column, empty for expressions
    QString table; // the underlying table or view, empty for expressions
    Value::Type type = Value::Type::Null; // the type its values have (Null: not known)
    int sqlType = 0; // Firebird's SQL_* code without the null bit; 0 for program-made columns
    int subType = 0; // BLOB sub-type (1 = text)
    int size = 0;    // declared length of CHAR and VARCHAR columns in characters
    int scale = 0;   // decimals of NUMERIC and DECIMAL columns
    bool nullable = true;
};

// A sort key of DataSet::sort.
struct SortKey {
    int column = 0;
    bool descending = false;
};

// Rows of values under named columns, held in memory: the result of a query, and the data
// lists and reports work on. Column names are looked up without regard to case. Rows always
// have one value per column. Copyable; copies are independent.
class DataSet {
public:
    DataSet() = default;
    explicit DataSet(QList<Column> columns);

    // Structure
    int columnCount() const { return int(columns_.size()); }
    const QList<Column> &columns() const { return columns_; }
    const Column &column(int index) const { return columns_.at(index); }
    QStringList columnNames() const;
    // The index of the first column of that name (case-insensitive), -1 when there is none.
    int columnIndex(QStringView name) const;
    bool hasColumn(QStringView name) const { return columnIndex(name) >= 0; }
    // Adds a column at the end; existing rows get Null in it. Answers its index.
    int addColumn(const Column &column);
    int addColumn(const QString &name, Value::Type type = Value::Type::Null);
    // The same columns and no rows.
    DataSet emptyCopy() const { return DataSet(columns_); }

    // Rows
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }
    const QList<Value> &row(int index) const { return rows_.at(index); }
    const Value &value(int row, int column) const { return rows_.at(row).at(column); }
    // Throws DbError naming the column when there is no column of that name.
    const Value &value(int row, QStringView columnName) const;
    void setValue(int row, int column, const Value &value);
    void setValue(int row, QStringView columnName, const Value &value);
    // Appends a row of Null values and answers its index.
    int appendRow();
    // Appends a row; missing values at the end are Null, surplus values are an error
    // (std::invalid_argument).
    int appendRow(QList<Value> values);
    // Appends every row of `other`, value by value in column order: the first column of other
    // goes to the first column here, and so on. Surplus columns of other are dropped, missing
    // ones are Null.
    void appendRows(const DataSet &other);
    void removeRow(int row);
    void clearRows() { rows_.clear(); }

    // Sorts the rows by the keys, first key first; equal rows keep their order. Values compare
    // as Value::compare does (Null first).
    void sort(const QList<SortKey> &keys);
    // Sorts by the named columns, ascending. Throws DbError naming an unknown column.
    void sortBy(const QStringList &columnNames);

private:
    int requireColumn(QStringView name) const;

    QList<Column> columns_;
    QList<QList<Value>> rows_;
};

} // namespace vornex
