#pragma once

// Internal to the access layer: the Firebird interfaces behind Connection, Transaction and
// Statement. Nothing outside data/ includes this header.

#include "Connection.h"
#include "DbError.h"
#include "SqlText.h"
#include "Statement.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QList>
#include <QSet>

#include <functional>
#include <sys/types.h>

#include <vector>

namespace vornex::db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();

// Firebird's character set numbers that the layer meets.
inline constexpr unsigned kCharsetNone = 0;
inline constexpr unsigned kCharsetOctets = 1;
inline constexpr unsigned kCharsetUtf8 = 4;

// One status object for a series of calls; each call clears it first.
class Status {
public:
    Status() : wrapper_(master()->getStatus()) {}
    ~Status() { wrapper_.dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    Firebird::CheckStatusWrapper *get() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    // The codes, texts and kind of the error held.
    DbErrorDetails details() const;
    // Throws DbError with details() and the statement.
    [[noreturn]] void raise(const QString &sql = {},
                            const QList<ParameterValue> &parameters = {}) const;

private:
    mutable Firebird::CheckStatusWrapper wrapper_;
};

// Builds a parameter block (DPB, TPB, BPB) and releases it.
class Xpb {
public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb &) = delete;
    Xpb &operator=(const Xpb &) = delete;
    Xpb &tag(unsigned char tag);
    Xpb &integer(unsigned char tag, int value);
    Xpb &string(unsigned char tag, const QByteArray &value);
    unsigned length();
    const unsigned char *buffer();

private:
    Status status_;
    Firebird::IXpbBuilder *builder_ = nullptr;
};

} // namespace vornex::db::fb

namespace vornex::db {

struct Connection::Private {
    Firebird::IAttachment *attachment = nullptr;
    ConnectionSettings settings;
    bool embedded = false;
    QString defaultCharacterSet;
    std::unique_ptr<Transaction> transaction;
    // Statements and transactions made on this connection, to clean up at close and to cut
    // loose when the connection object goes first.
    QSet<Transaction *> transactions;
    QSet<Statement *> statements;

    // The local database file as it was when attached (device and inode), to notice when it
    // has been moved, renamed, deleted or replaced under the running program.
    bool fileKnown = false;
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    // The loss of the attachment was reported (its server went away) and it was not renewed
    // yet: the next transaction that starts while none is active renews it.
    bool lost = false;
    // Where a renewed attachment gets its settings (with the password); none: the settings of
    // the last attachment, without password.
    std::function<ConnectionSettings()> reattachSettings;

    // Throws DbError when not connected.
    Firebird::IAttachment *requireAttachment() const;
    void attach(const ConnectionSettings &settings, bool create);
    // Notes the identity of the local file after attaching.
    void rememberFile();
    // For a local database before a transaction starts: throws DbError (DatabaseMissing) when the
    // file is not at its path any more; answers true when another file now stands there.
    bool fileReplaced() const;
    // True when no transaction of this connection is active, so that the attachment can be
    // renewed without undoing anybody's work.
    bool idle() const;
};

struct Transaction::Private {
    Connection *connection = nullptr;
    Firebird::ITransaction *handle = nullptr;
};

// Runs a piece of work in a transaction: the one given when it is active, else a transaction of
// its own (read-only when asked) that commits after the work and rolls back on failure.
class TransactionScope {
public:
    explicit TransactionScope(Transaction &transaction, bool readOnly = false);
    ~TransactionScope();
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;
    Firebird::ITransaction *handle() const;
    void commit();

private:
    Transaction &transaction_;
    bool own_ = false;
};

} // namespace vornex::db
