/*
 * Runs a small TLS server on the loopback address for tests of HTTPS clients. The constructor
 * makes a key and a self-signed certificate, starts a thread and blocks until that thread reports
 * its port. In the thread, a listener turns each accepted descriptor into an encrypted socket and
 * hands it to a session, which reads one request head, records its target, answers and closes. The
 * list of targets is shared by the server's thread and the test's, so both reach it under the
 * mutex of the shared state. The destructor ends the event loop and waits for the thread.
 */
#include "HttpsTestServer.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <future>
#include <stdexcept>

namespace vornex::test {

namespace {

// Copies the bytes out: data points into memory owned by the BIO, which the caller frees right
// afterwards.
QByteArray drain(BIO *bio) {
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

void addExtension(X509 *certificate, int nid, const char *value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are the same certificate here because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("certificate extension");
    // The certificate takes a copy of the extension, so ours is freed next; -1 appends it at the
    // end.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace

TlsIdentity makeTlsIdentity() {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("key generation");
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(certificate, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit so that the number stays positive in eight bytes: a first byte of 0xFF
    // becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers the fields and extensions set above;
    // changing one afterwards would invalidate it.
    X509_sign(certificate, key, EVP_sha256());

    TlsIdentity identity;
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    identity.certificatePem = drain(bio);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    // Without a cipher the key is written unencrypted, so QSslKey can read it without a
    // passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    identity.keyPem = drain(bio);
    BIO_free(bio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

// One connection: reads the request head, records its target, answers and closes.
class Session : public QObject {
public:
    // A child of its socket, so both go together. Holding state keeps the mutex and the list
    // behind the two raw pointers alive as long as the session.
    Session(QSslSocket *socket, const HttpsTestServer::Routes &routes, std::shared_ptr<void> state,
            QMutex *mutex, QList<QByteArray> *targets)
        : QObject(socket), socket_(socket), routes_(routes), state_(std::move(state)),
          mutex_(mutex), targets_(targets) {
        connect(socket_, &QSslSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QSslSocket::disconnected, socket_, &QObject::deleteLater);
        // A client that refuses the certificate ends the handshake; the socket just goes.
        connect(socket_, &QSslSocket::errorOccurred, socket_, &QObject::deleteLater);
    }

private:
    void read() {
        // A head may arrive in pieces, so the bytes are collected until the blank line that ends
        // it.
        buffer_ += socket_->readAll();
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0 || answered_)
            return;
        // Bytes that arrive after the head must not produce a second answer.
        answered_ = true;
        const QByteArray firstLine = buffer_.left(buffer_.indexOf("\r\n"));
        const QList<QByteArray> parts = firstLine.split(' ');
        const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray();
        {
            QMutexLocker lock(mutex_);
            targets_->append(target);
        }
        HttpsTestServer::Answer answer;
        if (const auto any = routes_.constFind(QByteArray()); any != routes_.cend())
            answer = *any;
        else if (const auto it = routes_.constFind(target.split('?').first()); it != routes_.cend())
            answer = *it;
        else
            answer = {404, "text/plain", "not found"};
        // The target is already recorded; the connection stays open until the client gives up or
        // the server ends.
        if (answer.stall)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) +
                           (answer.status == 200 ? " OK" : " Error") + "\r\n";
        reply += "Content-Type: " + answer.contentType + "\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const QByteArray &header : std::as_const(answer.headers))
            reply += header + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += answer.body;
        socket_->write(reply);
        // Closes only after the pending reply has been written out.
        socket_->disconnectFromHost();
    }

    QSslSocket *socket_;
    HttpsTestServer::Routes routes_;
    std::shared_ptr<void> state_;
    QMutex *mutex_;
    QList<QByteArray> *targets_;
    QByteArray buffer_;
    bool answered_ = false;
};

class Listener : public QTcpServer {
public:
    Listener(const TlsIdentity &identity, std::function<void(QSslSocket *)> adopt)
        : certificate_(identity.certificatePem), key_(identity.keyPem, QSsl::Ec),
          adopt_(std::move(adopt)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // The session connects its signals before the handshake starts, so it misses neither an
        // early error nor the first data.
        adopt_(socket);
        socket->startServerEncryption();
    }

private:
    QSslCertificate certificate_;
    QSslKey key_;
    std::function<void(QSslSocket *)> adopt_;
};

class HttpsTestServer::Thread : public QThread {
public:
    Thread(TlsIdentity identity, Routes routes, std::shared_ptr<State> state)
        : identity_(std::move(identity)), routes_(std::move(routes)), state_(std::move(state)) {}

    // Set once by run(): the port, or 0 when listening failed.
    std::promise<quint16> ready;

protected:
    void run() override {
        // Made inside run() so that the listener and its sockets belong to this thread and are
        // destroyed in it.
        Listener listener(identity_, [this](QSslSocket *socket) {
            new Session(socket, routes_, state_, &state_->mutex, &state_->targets);
        });
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            ready.set_value(0);
            return;
        }
        ready.set_value(listener.serverPort());
        exec();
    }

private:
    TlsIdentity identity_;
    Routes routes_;
    std::shared_ptr<State> state_;
};

HttpsTestServer::HttpsTestServer(Answer answer)
    : HttpsTestServer(Routes{{QByteArray(), std::move(answer)}}) {}

HttpsTestServer::HttpsTestServer(Routes routes)
    : identity_(makeTlsIdentity()), state_(std::make_shared<State>()),
      thread_(std::make_unique<Thread>(identity_, std::move(routes), state_)) {
    // The future is taken before the thread starts; get() then blocks until run() has set the
    // port.
    auto ready = thread_->ready.get_future();
    thread_->start();
    port_ = ready.get();
    if (port_ == 0)
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
}

HttpsTestServer::~HttpsTestServer() {
    // A QThread must not be destroyed while running, so the loop is ended and waited for before
    // the members go.
    thread_->quit();
    thread_->wait();
}

QString HttpsTestServer::url(const QString &path) const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port_) + path;
}

QList<QByteArray> HttpsTestServer::requestTargets() const {
    QMutexLocker lock(&state_->mutex);
    return state_->targets;
}

} // namespace vornex::test
