#pragma once

// One definition per table: its fields in column order, each with its kind, its width and the
// rule that fills it. A record class holds its fields as values through the definition, and the
// SQL it runs (the read of a version, the insert of a new live row) comes from the same list,
// so adding a column is one line here plus the schema script and its upgrade.
//
// Columns are named <table>_<field> ("M20_NAME"); the table name is the record's own (TBLNM),
// so a definition also serves a copy of its table under another name.

#include "DataSet.h"
#include "Statement.h"
#include "Value.h"

#include <QAnyStringView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <limits>

namespace vornex {

enum class FieldKind {
    // A master code: digits are zero-filled to the width, then cut (recfield::Code). A code
    // that had to be cut is not written under RefuseCutTexts.
    Code,
    // Text cut to its width in Shift-JIS bytes (LeftBytes). A text that had to be cut is not
    // written under RefuseCutTexts.
    Text,
    // A whole number.
    Integer,
    // A currency amount held in ten-thousandths of a yen (64-bit), stored as yen.
    Currency,
    // A floating value stored as it is held (voucher numbers, yen amounts of the vouchers).
    Number,
    // A business date, stored as a timestamp at midnight (Null for no date); today in a new
    // record.
    Date,
    // A date that may be none: none in a new record, and the date value 0 (1899-12-30) given
    // means none as well; none is stored as Null.
    DateOrNone,
    // A yes/no flag, stored as 1 or 0.
    Flag,
};

struct FieldDef {
    // The column name without its table prefix: "NAME" for M20_NAME.
    QString name;
    FieldKind kind = FieldKind::Text;
    // Code, Text: the Shift-JIS bytes kept.
    int bytes = 0;
    // Integer: the value of a new record, and the value any number outside [low, high] becomes.
    // Flag: the value of a new record (not 0: set).
    int fallback = 0;
    int low = std::numeric_limits<int>::min();
    int high = std::numeric_limits<int>::max();
    // Text: the characters kept instead, for a column whose width the record counts in
    // characters.
    int chars = 0;
    // The archive copy of the data carry-over: the SQL literal a Null becomes ("''", "0"); none
    // keeps the Null. A field the archive table does not have is not archived.
    const char *archiveNull = nullptr;
    // The SQL literal the archive copy stores whatever the row holds ("0").
    const char *archiveAs = nullptr;
    bool archived = true;
};

// A business date as a statement parameter: the timestamp at midnight; Null for no date.
Value DateParam(const QDate &date);

class TableDef {
public:
    TableDef(std::initializer_list<FieldDef> fields);

    const QList<FieldDef> &fields() const { return fields_; }
    int size() const { return int(fields_.size()); }
    const FieldDef &field(int index) const { return fields_.at(index); }
    // The index of field `name` (any case), -1 when the table has none.
    int indexOf(QAnyStringView name) const;
    // The column of field `index` in table `table`: "<table>_<field>".
    QString column(const QString &table, int index) const;

    // The value of a field in a new record: empty text, 0, or an integer's fallback.
    Value cleared(int index) const;
    // `value` as field `index` keeps it, by the field's rule.
    Value normalised(int index, const Value &value) const;
    // False when the field's rule would cut `value` to its width (Code, Text): the text is
    // longer than the column in Shift-JIS bytes (or characters, for a width in characters).
    bool fits(int index, const Value &value) const;
    // A stored column value (of a "SELECT *") as the field keeps it.
    Value fromColumn(int index, const Value &column) const;
    // The field's value as the column stores it (currency as yen).
    Value toColumn(int index, const Value &value) const;

    // Sets the parameters :<table>_<field> of an insert (insertSql) to `values`, one per field
    // in the definition's order, as the columns store them (toColumn).
    void bind(db::Statement &statement, const QString &table, const QList<Value> &values) const;

    // The copy into the archive table <table>b of the data carry-over: "INSERT INTO <table>b
    // SELECT <the archived fields, coalesce(<column>, <archiveNull>) where given>, <the six
    // audit columns> FROM <table> WHERE <where>".
    QString archiveSql(const QString &table, const QString &where) const;

    // "INSERT INTO <table> ( <table>_<field>, ..., <table>_REGISTER, <table>_SYSINFO,
    // <table>_CREATES, <table>_CREATER) VALUES (:<table>_<field>, ...);" over every field.
    QString insertSql(const QString &table) const;

private:
    QList<FieldDef> fields_;
};

// While one lives on this thread, a record holding a text or code that had to be cut to its
// width is not written (FieldValues::bind). The entry screens save under one (TBaseMstForm::
// RunSave), so that what the clerk typed is stored whole or named; the other writers keep the
// cut (a place name copied into a line, the texts of a ride file, the demo data).
class RefuseCutTexts {
public:
    RefuseCutTexts() { ++depth(); }
    ~RefuseCutTexts() { --depth(); }
    RefuseCutTexts(const RefuseCutTexts &) = delete;
    RefuseCutTexts &operator=(const RefuseCutTexts &) = delete;
    static bool active() { return depth() > 0; }

private:
    static int &depth() {
        static thread_local int count = 0;
        return count;
    }
};

// The fields of one record, each kept by its definition's rule: a record class holds these and
// offers typed accessors over them; reading a row, clearing and binding an insert are generic.
class FieldValues {
public:
    // `def` lives as long as the values (a record class's static definition).
    explicit FieldValues(const TableDef &def);

    const TableDef &def() const { return def_; }
    const QList<Value> &values() const { return values_; }
    const Value &at(int index) const { return values_.at(index); }
    // A text or code longer than its width is kept cut, and noted: bind then refuses it.
    void set(int index, const Value &value);
    // By field name ("NAME"): an unknown name reads as Null and is not set.
    Value get(QAnyStringView name) const;
    void set(QAnyStringView name, const Value &value);

    // Every field as in a new record (TableDef::cleared).
    void clear();
    // Every field from row `row` of a "SELECT *" over `table` (TableDef::fromColumn).
    void read(const DataSet &rows, const QString &table, int row = 0);
    // Sets the field parameters of `table`'s insert (TableDef::insertSql) to the values. Under
    // RefuseCutTexts, a field last set to a text longer than its width is not written cut: a
    // db::DbError of kind ValueTooLong naming its column ("M20_NAME") is raised instead, for
    // the screen to name the field.
    void bind(db::Statement &statement, const QString &table) const;
    // The index of the first field last set to a text longer than its width; -1 when none.
    int firstOverlong() const;

private:
    const TableDef &def_;
    QList<Value> values_;
    QList<bool> overlong_;
};

} // namespace vornex
