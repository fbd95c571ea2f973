#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace vornex::test {

// The two certificate identities the server can present; both are self-signed for 127.0.0.1
// and "localhost", test-only keys. A client trusts the server when its CA file holds the same
// identity's certificate.
enum class TestIdentity { Trusted, Other };

// The identity's certificate in PEM, for a client's CA file.
QByteArray testCertificatePem(TestIdentity identity);

// A real SMTP server on 127.0.0.1 on a free port, in its own thread (libcurl blocks the test's
// thread while it sends). It speaks EHLO/HELO, STARTTLS, AUTH PLAIN and LOGIN (offered only
// after STARTTLS, as real submission servers do, unless told to be careless), MAIL FROM,
// RCPT TO, DATA, RSET, NOOP and QUIT, and keeps every login attempt and accepted message.
class SmtpTestServer {
public:
    struct Options {
        TestIdentity identity = TestIdentity::Trusted;
        QStringList authMechanisms = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
        // The one login the server accepts; any other gets "535".
        QString user = QStringLiteral("report@vornex.example");
        QString password = QStringLiteral("s3cret-パス");
        // Accepts connections and then says nothing, like a hung server.
        bool silent = false;
        // false: a careless server that offers no STARTTLS and takes logins in clear text.
        bool startTls = true;
    };

    // One accepted message, as the server saw it.
    struct Received {
        QString ehloName; // the name of the last EHLO/HELO
        bool tls = false; // the login and the message came over TLS
        QString authMechanism;
        QString authUser;
        QString authPassword;
        QString mailFrom;   // without angle brackets
        QStringList rcptTo; // without angle brackets
        QByteArray data;    // the message as sent, dot-stuffing undone, without the final "."
    };

    SmtpTestServer();
    explicit SmtpTestServer(Options options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    quint16 port() const { return port_; }
    QList<Received> messages() const;
    // Every login the server was offered, accepted or not.
    struct Login {
        QString mechanism;
        QString user;
        bool tls = false;
        bool accepted = false;
    };
    QList<Login> logins() const;
    // Connections the server accepted.
    int connections() const;

private:
    class Thread;
    struct State {
        mutable QMutex mutex;
        QList<Received> messages;
        QList<Login> logins;
        int connections = 0;
    };
    std::shared_ptr<State> state_;
    std::unique_ptr<Thread> thread_;
    quint16 port_ = 0;
};

// A small reader of the messages the program composes: headers unfolded and RFC 2047 decoded,
// the multipart/mixed parts split, base64 decoded, attachment names read from RFC 2231
// (including continuations) or plain parameters.
struct ParsedMail {
    struct Part {
        QMap<QString, QString> headers; // lower-case names
        QString fileName;               // empty for the text part
        QByteArray content;             // decoded
    };
    QMap<QString, QString> headers;   // lower-case names, decoded values
    QList<QByteArray> rawHeaderLines; // header lines as sent, before unfolding
    QList<Part> parts;
    bool ok = false;
    QString problem; // why parsing failed
};
ParsedMail parseMail(const QByteArray &data);

// "name <addr>" headers split in their two halves.
struct MailAddress {
    QString name;
    QString address;
};
MailAddress parseAddress(const QString &headerValue);

} // namespace vornex::test
