#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

namespace vornex::test {

// A certificate and its private key in PEM, made afresh for each use: self-signed for
// 127.0.0.1 and "localhost", valid from an hour ago for a day. Nothing of it is kept on disk
// beyond the test.
struct TlsIdentity {
    QByteArray certificatePem;
    QByteArray keyPem;
};
TlsIdentity makeTlsIdentity();

// A real HTTPS server on 127.0.0.1 on a free port, in its own thread (libcurl blocks the test's
// thread while it asks). Every request gets the same prepared answer, or the answer of its path
// (a path without one: 404); the server keeps the request target ("/4/name?id=...") of each
// request it read.
class HttpsTestServer {
public:
    struct Answer {
        Answer() = default;
        Answer(int status, QByteArray contentType, QByteArray body, QList<QByteArray> headers = {},
               bool stall = false)
            : status(status), contentType(std::move(contentType)), body(std::move(body)),
              headers(std::move(headers)), stall(stall) {}

        int status = 200;
        QByteArray contentType = "application/xml; charset=UTF-8";
        QByteArray body;
        // Further header lines ("Location: ...").
        QList<QByteArray> headers;
        // Read the request and never answer (a stalled server).
        bool stall = false;
    };
    // Answers by the request's path without its query ("/vornex/lastupdate").
    using Routes = QHash<QByteArray, Answer>;

    explicit HttpsTestServer(Answer answer);
    explicit HttpsTestServer(Routes routes);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    quint16 port() const { return port_; }
    // "https://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;
    // The server's certificate, for a client's CA file.
    const QByteArray &certificatePem() const { return identity_.certificatePem; }
    QList<QByteArray> requestTargets() const;

private:
    class Thread;
    struct State {
        mutable QMutex mutex;
        QList<QByteArray> targets;
    };
    TlsIdentity identity_;
    std::shared_ptr<State> state_;
    std::unique_ptr<Thread> thread_;
    quint16 port_ = 0;
};

} // namespace vornex::test
