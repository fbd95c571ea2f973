#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vornex::db {

// A statement with named parameters turned into Firebird's positional form.
struct PositionalSql {
    QString sql;            // each parameter replaced by "?"
    QStringList parameters; // the name at each "?" in order, as written without the colon;
                            // an empty name for a "?" that stood in the text itself
};

// Replaces the named parameters ":NAME" of a statement by "?". A name starts with a letter or
// "_" and goes on with letters, digits, "_" and "$" (":_CODE", ":key"); the same name may stand
// more than once. Not parameters: a colon inside a string literal ('...', also q'{...}'), a
// quoted identifier ("..."), a "--" or "/* */" comment, and a colon not followed by a name
// (array bounds "[1:2]"). "::" is the escape for a colon that is not a parameter and becomes a
// single ":" (how PSQL variables are written in a statement with parameters).
PositionalSql toPositional(const QString &sql);

// One statement of a script.
struct ScriptStatement {
    QString text; // without its terminator, trimmed
    int line = 0; // 1-based line of the statement's first character
};

// Splits a script into statements at the terminator (";" until a "SET TERM" changes it:
// "SET TERM ^ ;" ... "SET TERM ; ^"). Terminators inside string literals, quoted identifiers and
// comments do not count; comments before a statement are dropped, comments inside it are kept.
// The "SET TERM" commands are consumed; every other statement, isql commands included, is
// returned. Text after the last terminator is a last statement.
QList<ScriptStatement> splitScript(const QString &script);

// Where the string literal, quoted identifier or comment that starts at `pos` ends (the index
// just past it), or `pos` itself when none starts there. An unterminated one runs to the end.
qsizetype skipLiteralOrComment(const QString &sql, qsizetype pos);

} // namespace vornex::db
