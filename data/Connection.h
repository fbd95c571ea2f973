#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Firebird {
class ITransaction;
}

namespace vornex::db {

class Statement;
class Transaction;
class TransactionScope;

// Where and as whom to attach.
struct ConnectionSettings {
    // A local database file ("/srv/vornex/vornex.fdb") opened by the embedded engine in this
    // process, or a database on a Firebird server: "host:path", "host/port:path" (also
    // "host:C:\data\x.fdb" for a Windows server).
    QString database;
    QString user = QStringLiteral("SYSDBA");
    // From the credential store (vornex::credentialStore()); never written anywhere by this
    // layer. The embedded engine does not check it.
    QString password;
    // How long a statement waits for a row another transaction holds before it fails with an
    // UpdateConflict error; 0 or less fails at once. Applies to transactions started afterwards.
    int lockTimeoutSeconds = 5;
    // The client's wish for the encryption of the traffic to a server: "Required", "Enabled" or
    // "Disabled" (Firebird's WireCrypt setting for this attachment); empty: "Required", so an
    // unencrypted server is refused. A server is always authenticated with Srp256. Not used for
    // a local file.
    QString wireCrypt;
};

// True when the connection string names a database on a server (a host part before the first
// colon, or an "inet://"-style URL), false for a local file, which the embedded engine opens.
// A single letter before the colon is a Windows drive ("C:\data\x.fdb"), not a host.
bool isRemoteDatabase(const QString &database);

// Makes the process ready for the embedded engine and answers the engine's lock folder. The
// engine keeps its lock files in FIREBIRD_LOCK, by default /tmp/firebird, which belongs to the
// first user who ran an engine on the machine and is closed to everyone else; so unless the
// environment already names one, each user gets a private folder of their own in the temporary
// folder. Called by Connection before every embedded attachment; idempotent.
QString prepareEmbeddedEngine();

// One attachment to a Firebird database with the connection character set UTF8 (the database's
// own character set stays SJIS_0208; Firebird converts both ways). Owns the transaction object
// `transaction()` that statements use unless given another one. Statements and transactions made
// on a connection stay usable across close() and open(); when the connection object is
// destroyed first, using them raises DbError. Not for use from several threads at once.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Attaches to the database of the settings, closing any attachment first. Throws DbError
    // (kind ConnectionFailed) when the database cannot be opened.
    void open(const ConnectionSettings &settings);
    // Creates the database of the settings (page size 4096, default character set SJIS_0208,
    // SQL dialect 3) and stays attached to it. A file that already exists is an error
    // (ConnectionFailed); nothing is overwritten.
    void create(const ConnectionSettings &settings);
    // Rolls back every active transaction of this connection, frees its prepared statements and
    // detaches. Never throws; does nothing when not connected.
    void close();

    bool isConnected() const;
    // True when attached through the embedded engine (a local file), false for a server.
    bool isEmbedded() const;
    // The connection string of the current or last attachment.
    QString database() const;
    QString user() const;
    // The database's default character set as Firebird names it ("SJIS_0208").
    QString defaultCharacterSet() const;

    int lockTimeoutSeconds() const;
    void setLockTimeoutSeconds(int seconds);

    // Asks the server whether the attachment is still alive; false when not connected or the
    // attachment was lost (the connection stays in its state; close() cleans up).
    bool ping();

    // The connection's own transaction object (the data module's one transaction).
    Transaction &transaction();

    // Where the settings come from when the attachment is renewed: the server's password is not
    // kept once attached, so a data module answers them from its configuration and credential
    // store. Without it a local database is renewed with the last settings and a database on a
    // server without password.
    //
    // Renewing happens when a transaction starts while no transaction of this connection is
    // active: after the loss of the attachment was reported (a statement, a commit, a rollback
    // or a transaction start met the server stopped or the network failed; the failed work was
    // rolled back with it, and the next save finds the server again once it is back), and for a
    // local database when another file now stands at its path (restored from a copy).
    // A local database file that is not at its path any more refuses every transaction
    // (DatabaseMissing) until it is back: work written to a deleted file would vanish with the
    // program's end.
    void setReattachSettings(std::function<ConnectionSettings()> settings);

    // Runs one statement as written, without parameters (DDL, a procedure body, a plain
    // UPDATE; a colon is not a parameter here), in `transaction`, or the connection's
    // transaction when none is given; when that transaction is not active the statement runs in
    // a transaction of its own that commits at once. Results are dropped. Answers the number of
    // rows changed. Throws DbError, also for statements that would start or end a transaction
    // (COMMIT, ROLLBACK, SET TRANSACTION).
    long long executeImmediate(const QString &sql, Transaction *transaction = nullptr);

private:
    friend class Statement;
    friend class Transaction;
    // Detaches (whatever is left of the attachment) and attaches again with the reattach
    // settings. Throws DbError (ConnectionLost, with the cause's codes) when that fails; the
    // connection then stays closed and the next transaction tries again.
    void reattach();
    struct Private;
    std::unique_ptr<Private> d;
};

// A Firebird transaction: read committed (record versions), read-write, waiting for locks up to
// the connection's lock timeout. Started and ended explicitly; destroying an active transaction
// rolls it back.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DbError when not connected; std::logic_error when already active. A read-only
    // transaction refuses every write and costs nothing to end: the engine writes no commit.
    // May renew the connection's attachment first (Connection::setReattachSettings).
    void start(bool readOnly = false);
    // Throws DbError (std::logic_error when not active); after a failed commit the transaction
    // is still active and must be rolled back.
    void commit();
    // Ends the transaction undoing its changes. Never throws: when the database cannot be
    // reached any more, the changes are gone with the attachment anyway.
    void rollback() noexcept;
    bool isActive() const;
    // Throws DbError when the connection object no longer exists.
    Connection &connection() const;

private:
    friend class Connection;
    friend class Statement;
    friend class TransactionScope;
    // Starts the engine's transaction on the current attachment.
    Firebird::ITransaction *begin(bool readOnly);
    struct Private;
    std::unique_ptr<Private> d;
};

// Starts a transaction and rolls it back when the scope is left without commit(): the pattern
// of every save ("start, writes, commit, or rollback on failure").
class TransactionGuard {
public:
    explicit TransactionGuard(Transaction &transaction);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit();

private:
    Transaction &transaction_;
    bool done_ = false;
};

} // namespace vornex::db
