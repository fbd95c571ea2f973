#pragma once

#include "DbError.h"

#include <QString>

namespace vornex::db {

class Connection;
class Transaction;

// Runs SQL scripts of the kind isql reads: statements ended by ";" or by the terminator a
// "SET TERM" chose, "--" and "/* */" comments, "COMMIT [WORK]" and "ROLLBACK [WORK]" between
// statements. "SET SQL DIALECT", "SET NAMES", "SET AUTODDL" and the display settings of isql
// (SET ECHO, SET BAIL, SET LIST, ...) are accepted and ignored. "CREATE DATABASE" and "CONNECT"
// are refused: a script runs on the runner's connection. Statements go to Firebird as they are
// written: a colon is not a parameter here.
//
// Each statement runs on its own in the runner's transaction (the connection's transaction
// unless another is set). When that transaction is not active when the script starts, the
// runner starts it, commits it at the end and rolls it back on failure; a transaction the
// caller started is left to the caller. "COMMIT" commits and starts the transaction again, so
// that later statements see the tables the script created.
class ScriptRunner {
public:
    explicit ScriptRunner(Connection &connection);

    // nullptr: the connection's transaction.
    void setTransaction(Transaction *transaction);

    // Throws ScriptError with the 1-based line where the failing statement starts and its text.
    void run(const QString &script);
    // Reads the file as UTF-8 (with or without byte-order mark), or as Shift-JIS when it is not
    // valid UTF-8, and runs it. A file that cannot be read raises ScriptError with line 0.
    void runFile(const QString &path);

    // Statements sent to Firebird by the last run (isql commands not counted).
    int executedCount() const { return executed_; }

private:
    Connection &connection_;
    Transaction *transaction_ = nullptr;
    int executed_ = 0;
};

} // namespace vornex::db
