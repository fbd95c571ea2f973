#include "Connection.h"

#include "FbApi.h"

#include <ibase.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace vornex::db {

using fb::Status;

namespace {

DbError notConnected() {
    return DbError(DbErrorKind::Other, QStringLiteral("データベースに接続されていません。"));
}

DbError connectionGone() {
    return DbError(DbErrorKind::Other,
                   QStringLiteral("データベース接続のオブジェクトが既に破棄されています。"));
}

// Statement types that end or start transactions behind the layer's back.
bool controlsTransactions(unsigned type) {
    return type == isc_info_sql_stmt_start_trans || type == isc_info_sql_stmt_commit ||
           type == isc_info_sql_stmt_rollback;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection

Firebird::IAttachment *Connection::Private::requireAttachment() const {
    if (!attachment)
        throw notConnected();
    return attachment;
}

void Connection::Private::attach(const ConnectionSettings &s, bool create) {
    const bool remote = isRemoteDatabase(s.database);
    if (!remote)
        prepareEmbeddedEngine();

    fb::Xpb dpb(Firebird::IXpbBuilder::DPB);
    dpb.tag(isc_dpb_utf8_filename);
    dpb.string(isc_dpb_user_name, s.user.toUtf8());
    if (!s.password.isEmpty())
        dpb.string(isc_dpb_password, s.password.toUtf8());
    dpb.string(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    // Decide the provider here rather than leave it to the client's provider list: a local path
    // always goes to the engine in this process, a host always to the server.
    QByteArray config =
        remote ? QByteArrayLiteral("Providers=Remote") : QByteArrayLiteral("Providers=Engine12");
    // The office's books never cross the network in the clear, nor with a password proof weaker
    // than SRP with SHA-256: a server that offers less is refused.
    if (remote)
        config += "\nWireCrypt=" +
                  (s.wireCrypt.isEmpty() ? QByteArrayLiteral("Required") : s.wireCrypt.toLatin1()) +
                  "\nAuthClient=Srp256";
    dpb.string(isc_dpb_config, config);
    if (create) {
        dpb.integer(isc_dpb_page_size, 4096);
        dpb.string(isc_dpb_set_db_charset, QByteArrayLiteral("SJIS_0208"));
        dpb.integer(isc_dpb_sql_dialect, 3);
    }

    Status st;
    Firebird::IProvider *provider = fb::master()->getDispatcher();
    const QByteArray path = s.database.trimmed().toUtf8();
    attachment =
        create ? provider->createDatabase(st.get(), path.constData(), dpb.length(), dpb.buffer())
               : provider->attachDatabase(st.get(), path.constData(), dpb.length(), dpb.buffer());
    provider->release();
    if (st.failed()) {
        attachment = nullptr;
        DbErrorDetails details = st.details();
        // A file another program holds and a full disk keep their own messages; every other
        // cause (a missing file too) is a failed connection, which the connection check names.
        if (details.kind != DbErrorKind::DatabaseInUse && details.kind != DbErrorKind::DiskFull)
            details.kind = DbErrorKind::ConnectionFailed;
        throw DbError(std::move(details));
    }
    settings = s;
    settings.password.clear(); // no need to keep the secret once attached
    embedded = !remote;
    lost = false;
    rememberFile();
}

void Connection::Private::rememberFile() {
    fileKnown = false;
    if (!embedded)
        return;
    struct stat info {};
    if (::stat(settings.database.trimmed().toLocal8Bit().constData(), &info) == 0) {
        fileKnown = true;
        fileDevice = info.st_dev;
        fileInode = info.st_ino;
    }
}

bool Connection::Private::fileReplaced() const {
    if (!embedded || !fileKnown || !attachment)
        return false;
    const QString path = settings.database.trimmed();
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0) {
        const int error = errno;
        DbErrorDetails details;
        details.kind = DbErrorKind::DatabaseMissing;
        details.text = QStringLiteral("I/O error during \"stat\" operation for file \"%1\"\n%2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        details.osErrors << error;
        throw DbError(std::move(details));
    }
    return info.st_dev != fileDevice || info.st_ino != fileInode;
}

bool Connection::Private::idle() const {
    for (const Transaction *t : transactions) {
        if (t->isActive())
            return false;
    }
    return true;
}

Connection::Connection() : d(std::make_unique<Private>()) {
    d->transaction = std::make_unique<Transaction>(*this);
}

Connection::~Connection() {
    close();
    d->transaction.reset();
    for (Transaction *t : std::as_const(d->transactions))
        t->d->connection = nullptr;
    for (Statement *s : std::as_const(d->statements))
        s->forgetConnection();
}

void Connection::open(const ConnectionSettings &settings) {
    close();
    d->attach(settings, false);
    d->defaultCharacterSet.clear();
    try {
        Statement charset(*this, QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"));
        d->defaultCharacterSet = charset.singleValue().toString().trimmed();
    } catch (const DbError &) {
        // Only used to name refused characters; an odd database is still worth opening.
    }
}

void Connection::create(const ConnectionSettings &settings) {
    close();
    d->attach(settings, true);
    d->defaultCharacterSet = QStringLiteral("SJIS_0208");
}

void Connection::close() {
    if (d->attachment) {
        for (Statement *s : std::as_const(d->statements))
            s->unprepare();
        for (Transaction *t : std::as_const(d->transactions))
            t->rollback();
        Status st;
        d->attachment->detach(st.get());
        if (st.failed())
            d->attachment->release(); // lost already: drop our reference
        d->attachment = nullptr;
    }
    d->lost = false;
}

bool Connection::isConnected() const {
    return d->attachment != nullptr;
}

bool Connection::isEmbedded() const {
    return d->embedded;
}

QString Connection::database() const {
    return d->settings.database;
}

QString Connection::user() const {
    return d->settings.user;
}

QString Connection::defaultCharacterSet() const {
    return d->defaultCharacterSet;
}

int Connection::lockTimeoutSeconds() const {
    return d->settings.lockTimeoutSeconds;
}

void Connection::setLockTimeoutSeconds(int seconds) {
    d->settings.lockTimeoutSeconds = seconds;
}

bool Connection::ping() {
    if (!d->attachment)
        return false;
    Status st;
    d->attachment->ping(st.get());
    return !st.failed();
}

Transaction &Connection::transaction() {
    return *d->transaction;
}

void Connection::setReattachSettings(std::function<ConnectionSettings()> settings) {
    d->reattachSettings = std::move(settings);
}

void Connection::reattach() {
    const ConnectionSettings last = d->settings;
    close();
    d->lost = true;
    try {
        d->attach(d->reattachSettings ? d->reattachSettings() : last, false);
    } catch (const DbError &e) {
        DbErrorDetails details = e.details();
        if (details.kind != DbErrorKind::DatabaseMissing &&
            details.kind != DbErrorKind::DatabaseInUse)
            details.kind = DbErrorKind::ConnectionLost;
        throw DbError(std::move(details));
    }
}

long long Connection::executeImmediate(const QString &sql, Transaction *transaction) {
    Transaction &tx = transaction ? *transaction : *d->transaction;
    TransactionScope scope(tx);
    // After the scope: starting the transaction may have renewed the attachment.
    Firebird::IAttachment *att = d->requireAttachment();
    Status st;
    const QByteArray text = sql.toUtf8();
    Firebird::IStatement *stmt =
        att->prepare(st.get(), scope.handle(), unsigned(text.size()), text.constData(),
                     SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (st.failed())
        st.raise(sql);
    // The prepared statement is freed on every way out.
    struct Free {
        Firebird::IStatement *s;
        ~Free() {
            Status fst;
            s->free(fst.get());
            if (fst.failed())
                s->release();
        }
    } freeLater{stmt};

    const unsigned type = stmt->getType(st.get());
    if (controlsTransactions(type))
        throw DbError(DbErrorDetails{
            DbErrorKind::Other,
            QStringLiteral("トランザクションの開始や終了は Transaction で行ってください。"),
            {},
            0,
            {},
            sql,
            {},
            {},
            {},
            {}});
    Firebird::IMessageMetadata *out = stmt->getOutputMetadata(st.get());
    if (st.failed())
        st.raise(sql);
    std::vector<unsigned char> buffer(out->getMessageLength(st.get()) + 1);
    const bool hasOutput = out->getCount(st.get()) > 0;
    if (stmt->getFlags(st.get()) & Firebird::IStatement::FLAG_HAS_CURSOR) {
        Firebird::IResultSet *rs =
            stmt->openCursor(st.get(), scope.handle(), nullptr, nullptr, out, 0);
        if (!st.failed()) {
            Status cst;
            rs->close(cst.get());
            if (cst.failed())
                rs->release();
        }
    } else {
        stmt->execute(st.get(), scope.handle(), nullptr, nullptr, hasOutput ? out : nullptr,
                      hasOutput ? buffer.data() : nullptr);
    }
    out->release();
    if (st.failed())
        st.raise(sql);
    const long long affected = (long long)stmt->getAffectedRecords(st.get());
    scope.commit();
    return st.failed() ? 0 : affected;
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection &connection) : d(std::make_unique<Private>()) {
    d->connection = &connection;
    connection.d->transactions.insert(this);
}

Transaction::~Transaction() {
    rollback();
    if (d->connection)
        d->connection->d->transactions.remove(this);
}

Connection &Transaction::connection() const {
    if (!d->connection)
        throw connectionGone();
    return *d->connection;
}

void Transaction::start(bool readOnly) {
    if (d->handle)
        throw std::logic_error("Transaction::start: the transaction is already active");
    Connection &c = connection();
    // An attachment whose loss was reported (a server stopped or out of reach: the failed work
    // was rolled back with it), or a local file replaced by another one, is renewed before any
    // work starts on it; a local file gone from its path stops the work here (fileReplaced
    // throws), before anything is written where nobody will find it again.
    const bool replaced = c.d->fileReplaced();
    if (c.d->idle() && (replaced || c.d->lost))
        c.reattach();
    else if (replaced)
        throw DbError(DbErrorKind::DatabaseMissing,
                      QStringLiteral("I/O error: the database file \"%1\" was replaced while "
                                     "another transaction was active")
                          .arg(c.database()));
    try {
        d->handle = begin(readOnly);
    } catch (const DbError &e) {
        // Reported now; the next transaction renews the attachment.
        if (e.kind() == DbErrorKind::ConnectionLost)
            c.d->lost = true;
        throw;
    }
}

Firebird::ITransaction *Transaction::begin(bool readOnly) {
    Firebird::IAttachment *att = connection().d->requireAttachment();
    const int timeout = connection().lockTimeoutSeconds();
    fb::Xpb tpb(Firebird::IXpbBuilder::TPB);
    tpb.tag(readOnly ? isc_tpb_read : isc_tpb_write)
        .tag(isc_tpb_read_committed)
        .tag(isc_tpb_rec_version);
    if (timeout > 0)
        tpb.tag(isc_tpb_wait).integer(isc_tpb_lock_timeout, timeout);
    else
        tpb.tag(isc_tpb_nowait);
    Status st;
    Firebird::ITransaction *handle = att->startTransaction(st.get(), tpb.length(), tpb.buffer());
    if (st.failed())
        st.raise();
    return handle;
}

void Transaction::commit() {
    if (!d->handle)
        throw std::logic_error("Transaction::commit: the transaction is not active");
    Status st;
    d->handle->commit(st.get());
    if (st.failed())
        st.raise();
    d->handle = nullptr; // commit released it
}

void Transaction::rollback() noexcept {
    if (!d->handle)
        return;
    Status st;
    d->handle->rollback(st.get());
    if (st.failed()) {
        // A rollback that cannot reach the database tells of a lost attachment: the engine
        // drops the work with it, and the next transaction renews the attachment.
        try {
            if (d->connection && st.details().kind == DbErrorKind::ConnectionLost)
                d->connection->d->lost = true;
        } catch (...) {
        }
        d->handle->release();
    }
    d->handle = nullptr;
}

bool Transaction::isActive() const {
    return d->handle != nullptr;
}

// ---------------------------------------------------------------------------------------------
// TransactionGuard, TransactionScope

TransactionGuard::TransactionGuard(Transaction &transaction) : transaction_(transaction) {
    transaction_.start();
}

TransactionGuard::~TransactionGuard() {
    if (!done_)
        transaction_.rollback();
}

void TransactionGuard::commit() {
    transaction_.commit();
    done_ = true;
}

TransactionScope::TransactionScope(Transaction &transaction, bool readOnly)
    : transaction_(transaction) {
    if (!transaction_.isActive()) {
        transaction_.start(readOnly);
        own_ = true;
    }
}

TransactionScope::~TransactionScope() {
    if (own_)
        transaction_.rollback();
}

Firebird::ITransaction *TransactionScope::handle() const {
    return transaction_.d->handle;
}

void TransactionScope::commit() {
    if (own_) {
        transaction_.commit();
        own_ = false;
    }
}

} // namespace vornex::db
