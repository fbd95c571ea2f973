#pragma once

#include "Errors.h"
#include "Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vornex::db {

// What a failed database operation means for the clerk. Each kind has its own Japanese
// message; the codes behind each kind are listed in docs/firebird-access.md.
enum class DbErrorKind {
    Other,
    // Another transaction changed or holds the same row (isc_update_conflict, isc_deadlock,
    // isc_lock_conflict). A wait for a row lock that runs out of time reports this too.
    UpdateConflict,
    // A lock wait ran out of time (isc_lock_timeout): table reservations, metadata.
    LockTimeout,
    // A character the database's character set cannot hold (isc_transliteration_failed),
    // such as "①" or an emoji in a SJIS_0208 column.
    UnstorableCharacter,
    // A text longer than its column (isc_string_truncation), or a parameter longer than the
    // column it is compared with or stored in.
    ValueTooLong,
    // A second row with the same primary or unique key (isc_unique_key_violation, isc_no_dup).
    DuplicateKey,
    // The attachment is gone: network failure, database or server shut down, attachment
    // killed (isc_network_error, isc_net_read_err, isc_att_shutdown, isc_shutdown ...).
    ConnectionLost,
    // Attaching to or creating a database failed (wrong path, user or password, server down).
    ConnectionFailed,
    // The disk of the database file is full, or the file reached the size the system allows
    // (an I/O error carrying ENOSPC, EFBIG or EDQUOT). The write was not made; once space is
    // freed the same work succeeds.
    DiskFull,
    // The local database file is not where the connection opened it: moved, renamed or deleted
    // while the program was running, or missing when attaching (ENOENT).
    DatabaseMissing,
    // Another program holds the local database file open for itself (isc_already_opened: an
    // engine of another process, or a lock on the file).
    DatabaseInUse,
};

// One parameter of the failed statement as it was bound, for the SQL error report.
struct ParameterValue {
    QString name; // the name without the colon; empty for a positional "?"
    Value value;
};

// Everything known about a failed operation.
struct DbErrorDetails {
    DbErrorKind kind = DbErrorKind::Other;
    // Firebird's formatted status (IUtil::formatStatus), several lines; or the layer's text.
    QString text;
    // The GDS codes of the status vector in order; empty for an error of the layer itself.
    QList<std::intptr_t> codes;
    int sqlCode = 0;
    QString sqlState;
    // The statement that failed as the caller wrote it (named parameters), and its parameters
    // in statement order with the values they had.
    QString sql;
    QList<ParameterValue> parameters;
    // For UnstorableCharacter and ValueTooLong on a statement with parameters: the names of the
    // parameters at fault, and for UnstorableCharacter the characters the database refused,
    // when they could be found.
    QStringList offendingParameters;
    QString unstorableCharacters;
    // The operating system's error numbers the status carried (errno of a refused or timed-out
    // network connection, of a file that could not be opened), in order.
    QList<int> osErrors;
};

// A failed database operation. message() is the Japanese text for the clerk (ShowError);
// text() is Firebird's own text. The password of the connection is never part of either, nor of
// the SQL or the parameters kept here.
class DbError : public VornexError {
public:
    explicit DbError(DbErrorDetails details);
    // An error of the layer itself (no Firebird status): not connected, unknown parameter.
    DbError(DbErrorKind kind, const QString &text);

    const DbErrorDetails &details() const { return details_; }
    DbErrorKind kind() const { return details_.kind; }
    // UpdateConflict or LockTimeout: the same save may succeed when tried again later.
    bool isConflict() const {
        return kind() == DbErrorKind::UpdateConflict || kind() == DbErrorKind::LockTimeout;
    }
    const QString &text() const { return details_.text; }
    // The primary GDS code (the first of the status vector), 0 for an error of the layer.
    std::intptr_t gdsCode() const { return details_.codes.isEmpty() ? 0 : details_.codes.first(); }
    const QList<std::intptr_t> &gdsCodes() const { return details_.codes; }
    bool hasGdsCode(std::intptr_t code) const { return details_.codes.contains(code); }
    int sqlCode() const { return details_.sqlCode; }
    const QString &sqlState() const { return details_.sqlState; }
    const QString &sql() const { return details_.sql; }
    const QList<ParameterValue> &parameters() const { return details_.parameters; }
    const QStringList &offendingParameters() const { return details_.offendingParameters; }
    const QString &unstorableCharacters() const { return details_.unstorableCharacters; }
    const QList<int> &osErrors() const { return details_.osErrors; }

    // The clerk's message of a kind. For UnstorableCharacter the characters are named when
    // given, for DatabaseMissing and DatabaseInUse the file; for Other and ConnectionFailed the
    // database's text follows on the next lines.
    static QString clerkMessage(DbErrorKind kind, const QString &detail = {});

private:
    DbErrorDetails details_;
};

// The kind of a Firebird status vector given as its GDS codes in order and the operating
// system's error numbers it carried.
DbErrorKind classifyGdsCodes(const QList<std::intptr_t> &codes, const QList<int> &osErrors = {});

// An error in a script: the 1-based line where the failing statement starts and its text.
class ScriptError : public DbError {
public:
    ScriptError(const DbError &cause, int line, const QString &statement);
    int line() const { return line_; }
    const QString &statement() const { return statement_; }

private:
    int line_;
    QString statement_;
};

} // namespace vornex::db
