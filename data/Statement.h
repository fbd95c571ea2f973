#pragma once

#include "DataSet.h"
#include "DbError.h"
#include "Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace vornex::db {

class Connection;
class Transaction;

// A statement with named parameters (":_CODE"; see toPositional for the syntax), prepared on
// its first run and run again with new values without preparing anew. Every parameter starts
// as Null and keeps its value between runs until set again.
//
// The statement runs in the transaction given by setTransaction, or in the connection's own
// transaction. When that transaction is not active, the statement runs in a transaction of its
// own that commits at once when the statement succeeded and rolls back when it failed (reads
// outside a save need no transaction of the caller).
//
// Values go to Firebird in their own type (a text as UTF-8 VARCHAR, an integer as BIGINT, a
// Decimal as a scaled BIGINT, ...) and Firebird converts them to the parameter's type, so a text
// of digits binds to a numeric column as in isql. A text bound to a BLOB parameter is written as
// a blob. A text with more characters than the CHAR or VARCHAR it meets (trailing blanks not
// counted) is refused before the statement runs, as Firebird would refuse it, but with the
// parameter named (ValueTooLong). With a SJIS_0208 database the code page 932 forms of a few
// characters ("～" U+FF5E, "－" U+FF0D, "∥", "￠", "￡", "￢", "＼") are sent as the JIS forms
// Firebird keeps under the same Shift-JIS codes ("〜" U+301C, "−" U+2212, ...) and read back
// as those.
//
// Every failure raises DbError carrying the statement's SQL and parameters. When the database
// refuses a character (UnstorableCharacter), the parameters holding such characters and the
// characters themselves are found and named in the error.
class Statement {
public:
    explicit Statement(Connection &connection);
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // nullptr: the connection's transaction.
    void setTransaction(Transaction *transaction);

    // Sets new SQL: the prepared form is dropped and every parameter is Null.
    void setSql(const QString &sql);
    const QString &sql() const;
    // The SQL as sent to Firebird, with "?" for the parameters.
    QString positionalSql() const;
    // Prepares now rather than at the first run (to learn the result columns, or to see an
    // error in the SQL early). Throws DbError.
    void prepare();
    bool isPrepared() const;
    // Frees the prepared form; the next run prepares again. The parameters keep their values.
    void unprepare();

    // The parameter names in order of their first appearance, as written; each name once. A
    // "?" written in the SQL itself counts as a parameter with an empty name.
    QStringList parameterNames() const;
    int parameterCount() const;
    bool hasParameter(const QString &name) const;
    // Sets every occurrence of the named parameter (names ignore case). Throws DbError naming
    // the parameter when the statement has none of that name.
    void setParam(const QString &name, const Value &value);
    // By index into parameterNames(), for "?" parameters; throws std::out_of_range.
    void setParam(int index, const Value &value);
    // Throws DbError naming the parameter when the statement has none of that name.
    Value param(const QString &name) const;
    // Every parameter back to Null.
    void clearParams();
    // The parameters in order with their current values, for the SQL error report.
    QList<ParameterValue> parameters() const;

    // The result columns; prepares when needed. Empty for statements without results.
    QList<Column> columns();

    // Runs the statement and answers all its result rows: a SELECT's rows, the one row of an
    // EXECUTE PROCEDURE with output or of an INSERT/UPDATE ... RETURNING, or no columns at all
    // for other statements. Throws DbError.
    DataSet open();
    // Runs the statement; answers the number of rows inserted, updated or deleted. A SELECT is
    // run and its rows dropped. Throws DbError.
    long long execute();
    // The first column of the first row, Null when there is no row. Throws DbError.
    Value singleValue();

private:
    // Called by a connection that is being destroyed.
    void forgetConnection();

    struct Private;
    friend class Connection;
    std::unique_ptr<Private> d;
};

// How many statements this process has sent to the database through Statement, for benchmarks
// and for checks that a piece of work sends a number of statements that does not grow with the
// data. `runs` counts every open(), execute() and singleValue() that reached the database (one
// execute or one cursor opened; a failed run counts as well); `prepares` counts every prepare
// sent (an explicit prepare() or the first run after setSql/unprepare). The rows of a cursor are
// fetched in batches the client library chooses and are not counted, nor are blob reads or
// Connection::executeImmediate. Process-wide, from every thread; each counter wraps at 2^64.
struct StatementCounts {
    std::uint64_t runs = 0;
    std::uint64_t prepares = 0;
};
StatementCounts statementCounts();
// Sets both counters back to 0.
void resetStatementCounts();

} // namespace vornex::db
