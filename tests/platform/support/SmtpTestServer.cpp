#include "SmtpTestServer.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <future>

namespace vornex::test {

namespace {

// Self-signed test identities for 127.0.0.1 and "localhost", valid 2020 to 2120. Test-only
// keys: they protect nothing.
const char kTrustedCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBqzCCAVCgAwIBAgIUElKpByy481h3PxABBhGxPQCflmAwCgYIKoZIzj0EAwIw\n"
    "LDEqMCgGA1UEAwwhVm9ybmV4IHRlc3QgbWFpbCBzZXJ2ZXIgKHRydXN0ZWQpMCAX\n"
    "DTIwMDEwMTAwMDAwMFoYDzIxMjAwMTAxMDAwMDAwWjAsMSowKAYDVQQDDCFWb3Ju\n"
    "ZXggdGVzdCBtYWlsIHNlcnZlciAodHJ1c3RlZCkwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAARDqBmtLwMInsQvkouIkXSWalugjbfMOMin3rN5ooCK6i4ORFsgLbJD\n"
    "A/Nqiw/1HwBm9zFPHThR2IL5pWTMYafWo04wTDAPBgNVHRMBAf8EBTADAQH/MBoG\n"
    "A1UdEQQTMBGHBH8AAAGCCWxvY2FsaG9zdDAdBgNVHQ4EFgQUCXjUo09lT9gQTpDq\n"
    "ct55Uf3JptUwCgYIKoZIzj0EAwIDSQAwRgIhAKQavXUmnKQyUKxNwl+YWhqc0nQC\n"
    "PqfPs5tpZXNSZcHRAiEA7tqdSmvdjtsP+Z04SUKPhgt23numIVnxgKpDKrLTiVI=\n"
    "-----END CERTIFICATE-----\n";
const char kTrustedKey[] = "-----BEGIN EC PRIVATE KEY-----\n"
                           "MHcCAQEEILkkoOQURm3Hs2iwsEkiSspS2UlWZp/r7GStx9BMOz5AoAoGCCqGSM49\n"
                           "AwEHoUQDQgAEQ6gZrS8DCJ7EL5KLiJF0lmpboI23zDjIp96zeaKAiuouDkRbIC2y\n"
                           "QwPzaosP9R8AZvcxTx04UdiC+aVkzGGn1g==\n"
                           "-----END EC PRIVATE KEY-----\n";
const char kOtherCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBpjCCAUygAwIBAgIUKd+PlmrAVYkhHRw75ke3jWESyLcwCgYIKoZIzj0EAwIw\n"
    "KjEoMCYGA1UEAwwfVm9ybmV4IHRlc3QgbWFpbCBzZXJ2ZXIgKG90aGVyKTAgFw0y\n"
    "MDAxMDEwMDAwMDBaGA8yMTIwMDEwMTAwMDAwMFowKjEoMCYGA1UEAwwfVm9ybmV4\n"
    "IHRlc3QgbWFpbCBzZXJ2ZXIgKG90aGVyKTBZMBMGByqGSM49AgEGCCqGSM49AwEH\n"
    "A0IABLmZpV+lEiJVjl5v4M0puRSII+QqEeGtg7fZVxNwmVbdq8nTc5IZh1Z1r5Vf\n"
    "pu7RtXLgX8A3ECWIRILu/J0jNqqjTjBMMA8GA1UdEwEB/wQFMAMBAf8wGgYDVR0R\n"
    "BBMwEYcEfwAAAYIJbG9jYWxob3N0MB0GA1UdDgQWBBQWoUs+JBHfQ/CwnrmJMQUh\n"
    "VZc95TAKBggqhkjOPQQDAgNIADBFAiBRE5JzI6GKmc/Ag4Xv/rtO/Tg9lixSJmsb\n"
    "5HB8maMSxAIhANCDbvhXFjjpGA22BlpdNXW6ru3dMLrD5nvfpiPpAD+6\n"
    "-----END CERTIFICATE-----\n";
const char kOtherKey[] = "-----BEGIN EC PRIVATE KEY-----\n"
                         "MHcCAQEEIHaTg/FvhrG9N4ByUruYrEH4ba9p7jx13PFRGsUHaCuXoAoGCCqGSM49\n"
                         "AwEHoUQDQgAEuZmlX6USIlWOXm/gzSm5FIgj5CoR4a2Dt9lXE3CZVt2rydNzkhmH\n"
                         "VnWvlV+m7tG1cuBfwDcQJYhEgu78nSM2qg==\n"
                         "-----END EC PRIVATE KEY-----\n";

QByteArray keyPem(TestIdentity identity) {
    return identity == TestIdentity::Trusted ? QByteArray(kTrustedKey) : QByteArray(kOtherKey);
}

} // namespace

QByteArray testCertificatePem(TestIdentity identity) {
    return identity == TestIdentity::Trusted ? QByteArray(kTrustedCertificate)
                                             : QByteArray(kOtherCertificate);
}

namespace {

struct Shared {
    SmtpTestServer::Options options;
    QSslCertificate certificate;
    QSslKey key;
};

// One client connection: a line-based state machine on a socket that starts in clear text and
// turns to TLS on STARTTLS.
class Session : public QObject {
public:
    Session(QSslSocket *socket, const Shared &shared,
            const std::function<void(const SmtpTestServer::Received &)> &store,
            const std::function<void(const SmtpTestServer::Login &)> &logged)
        : QObject(socket), socket_(socket), shared_(shared), store_(store), logged_(logged) {
        socket_->setLocalCertificate(shared_.certificate);
        socket_->setPrivateKey(shared_.key);
        socket_->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket_, &QSslSocket::readyRead, this, [this] { readLines(); });
        connect(socket_, &QSslSocket::disconnected, socket_, &QObject::deleteLater);
        if (!shared_.options.silent)
            reply("220 vornex-test ESMTP ready");
    }

private:
    enum class Mode { Command, AuthPlain, AuthLoginUser, AuthLoginPassword, Data };

    void reply(const QByteArray &line) { socket_->write(line + "\r\n"); }

    void readLines() {
        while (socket_->canReadLine()) {
            QByteArray line = socket_->readLine();
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (shared_.options.silent)
                continue;
            handle(line);
        }
    }

    void resetTransaction() {
        mailFrom_.clear();
        rcptTo_.clear();
        data_.clear();
    }

    static QString fromBase64(const QByteArray &text) {
        return QString::fromUtf8(QByteArray::fromBase64(text));
    }

    void login(const QString &mechanism, const QString &user, const QString &password) {
        const bool accepted = user == shared_.options.user && password == shared_.options.password;
        logged_({mechanism, user, socket_->isEncrypted(), accepted});
        if (accepted) {
            authMechanism_ = mechanism;
            authUser_ = user;
            authPassword_ = password;
            reply("235 2.7.0 Authentication successful");
        } else {
            reply("535 5.7.8 Authentication credentials invalid");
        }
        mode_ = Mode::Command;
    }

    void plainLogin(const QByteArray &response) {
        // authorization identity NUL user NUL password
        const QList<QByteArray> fields = QByteArray::fromBase64(response).split('\0');
        if (fields.size() != 3) {
            mode_ = Mode::Command;
            reply("501 5.5.2 Malformed PLAIN response");
            return;
        }
        login(QStringLiteral("PLAIN"), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]));
    }

    void handle(const QByteArray &line) {
        switch (mode_) {
        case Mode::Data:
            if (line == ".") {
                SmtpTestServer::Received received;
                received.ehloName = ehloName_;
                received.tls = socket_->isEncrypted();
                received.authMechanism = authMechanism_;
                received.authUser = authUser_;
                received.authPassword = authPassword_;
                received.mailFrom = mailFrom_;
                received.rcptTo = rcptTo_;
                received.data = data_;
                // Stored before the reply, so the client's send has returned only after this.
                store_(received);
                resetTransaction();
                mode_ = Mode::Command;
                reply("250 2.0.0 OK queued");
            } else {
                data_ += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            }
            return;
        case Mode::AuthPlain:
            if (line == "*") {
                mode_ = Mode::Command;
                reply("501 5.0.0 Authentication cancelled");
            } else {
                plainLogin(line);
            }
            return;
        case Mode::AuthLoginUser:
            pendingUser_ = fromBase64(line);
            mode_ = Mode::AuthLoginPassword;
            reply("334 UGFzc3dvcmQ6");
            return;
        case Mode::AuthLoginPassword:
            login(QStringLiteral("LOGIN"), pendingUser_, fromBase64(line));
            return;
        case Mode::Command:
            break;
        }

        const QByteArray verb = head(line).toUpper();
        const QByteArray argument = tail(line);
        if (verb == "EHLO" || verb == "HELO") {
            ehloName_ = QString::fromUtf8(argument);
            resetTransaction();
            if (verb == "HELO") {
                reply("250 vornex-test");
                return;
            }
            QList<QByteArray> lines = {"vornex-test", "8BITMIME"};
            if (!socket_->isEncrypted() && shared_.options.startTls)
                lines.append("STARTTLS");
            if ((socket_->isEncrypted() || !shared_.options.startTls) &&
                !shared_.options.authMechanisms.isEmpty())
                lines.append("AUTH " + shared_.options.authMechanisms.join(' ').toLatin1());
            for (qsizetype i = 0; i < lines.size(); ++i)
                reply((i + 1 < lines.size() ? "250-" : "250 ") + lines[i]);
        } else if (verb == "STARTTLS") {
            if (socket_->isEncrypted() || !shared_.options.startTls) {
                reply("503 5.5.1 TLS not available");
                return;
            }
            reply("220 2.0.0 Ready to start TLS");
            ehloName_.clear();
            resetTransaction();
            socket_->startServerEncryption();
        } else if (verb == "AUTH") {
            if (!socket_->isEncrypted() && shared_.options.startTls) {
                reply("538 5.7.11 Encryption required");
                return;
            }
            const QByteArray mechanism = head(argument).toUpper();
            const QByteArray initial = tail(argument);
            if (!shared_.options.authMechanisms.contains(QString::fromLatin1(mechanism))) {
                reply("504 5.5.4 Unrecognized authentication type");
            } else if (mechanism == "PLAIN") {
                if (initial.isEmpty()) {
                    mode_ = Mode::AuthPlain;
                    reply("334 ");
                } else {
                    plainLogin(initial);
                }
            } else if (mechanism == "LOGIN") {
                if (initial.isEmpty()) {
                    mode_ = Mode::AuthLoginUser;
                    reply("334 VXNlcm5hbWU6");
                } else {
                    pendingUser_ = fromBase64(initial);
                    mode_ = Mode::AuthLoginPassword;
                    reply("334 UGFzc3dvcmQ6");
                }
            } else {
                reply("504 5.5.4 Unrecognized authentication type");
            }
        } else if (verb == "MAIL") {
            if (authUser_.isEmpty()) {
                reply("530 5.7.0 Authentication required");
                return;
            }
            mailFrom_ = addressOf(argument);
            reply("250 2.1.0 OK");
        } else if (verb == "RCPT") {
            if (mailFrom_.isEmpty()) {
                reply("503 5.5.1 MAIL first");
                return;
            }
            rcptTo_.append(addressOf(argument));
            reply("250 2.1.5 OK");
        } else if (verb == "DATA") {
            if (rcptTo_.isEmpty()) {
                reply("503 5.5.1 RCPT first");
                return;
            }
            mode_ = Mode::Data;
            reply("354 End data with <CR><LF>.<CR><LF>");
        } else if (verb == "RSET") {
            resetTransaction();
            reply("250 2.0.0 OK");
        } else if (verb == "NOOP") {
            reply("250 2.0.0 OK");
        } else if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            socket_->disconnectFromHost();
        } else {
            reply("500 5.5.2 Unknown command");
        }
    }

    // The first word of a command line and the rest after it.
    static QByteArray head(const QByteArray &line) {
        const qsizetype space = line.indexOf(' ');
        return space < 0 ? line : line.left(space);
    }
    static QByteArray tail(const QByteArray &line) {
        const qsizetype space = line.indexOf(' ');
        return space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    }

    // "FROM:<a@b> SIZE=10" -> "a@b"
    static QString addressOf(const QByteArray &argument) {
        const qsizetype open = argument.indexOf('<');
        const qsizetype close = argument.indexOf('>', open + 1);
        if (open < 0 || close < 0)
            return QString::fromUtf8(argument.mid(argument.indexOf(':') + 1).trimmed());
        return QString::fromUtf8(argument.mid(open + 1, close - open - 1));
    }

    QSslSocket *socket_;
    const Shared &shared_;
    std::function<void(const SmtpTestServer::Received &)> store_;
    std::function<void(const SmtpTestServer::Login &)> logged_;
    Mode mode_ = Mode::Command;
    QString ehloName_;
    QString authMechanism_;
    QString authUser_;
    QString authPassword_;
    QString pendingUser_;
    QString mailFrom_;
    QStringList rcptTo_;
    QByteArray data_;
};

class Listener : public QTcpServer {
public:
    Listener(const Shared &shared, std::function<void(const SmtpTestServer::Received &)> store,
             std::function<void(const SmtpTestServer::Login &)> logged,
             std::function<void()> counted)
        : shared_(shared), store_(std::move(store)), logged_(std::move(logged)),
          counted_(std::move(counted)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        counted_();
        new Session(socket, shared_, store_, logged_);
    }

private:
    const Shared &shared_;
    std::function<void(const SmtpTestServer::Received &)> store_;
    std::function<void(const SmtpTestServer::Login &)> logged_;
    std::function<void()> counted_;
};

} // namespace

class SmtpTestServer::Thread : public QThread {
public:
    Thread(Options options, std::shared_ptr<State> state) : state_(std::move(state)) {
        shared_.options = std::move(options);
        shared_.certificate = QSslCertificate(testCertificatePem(shared_.options.identity));
        shared_.key = QSslKey(keyPem(shared_.options.identity), QSsl::Ec);
    }
    std::promise<quint16> ready;

protected:
    void run() override {
        const auto state = state_;
        Listener listener(
            shared_,
            [state](const Received &received) {
                QMutexLocker lock(&state->mutex);
                state->messages.append(received);
            },
            [state](const Login &login) {
                QMutexLocker lock(&state->mutex);
                state->logins.append(login);
            },
            [state] {
                QMutexLocker lock(&state->mutex);
                ++state->connections;
            });
        if (shared_.certificate.isNull() || shared_.key.isNull() ||
            !listener.listen(QHostAddress::LocalHost, 0)) {
            ready.set_value(0);
            return;
        }
        ready.set_value(listener.serverPort());
        exec();
    }

private:
    Shared shared_;
    std::shared_ptr<State> state_;
};

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options()) {}

SmtpTestServer::SmtpTestServer(Options options)
    : state_(std::make_shared<State>()),
      thread_(std::make_unique<Thread>(std::move(options), state_)) {
    auto ready = thread_->ready.get_future();
    thread_->start();
    port_ = ready.get();
}

SmtpTestServer::~SmtpTestServer() {
    thread_->quit();
    thread_->wait();
}

QList<SmtpTestServer::Received> SmtpTestServer::messages() const {
    QMutexLocker lock(&state_->mutex);
    return state_->messages;
}

QList<SmtpTestServer::Login> SmtpTestServer::logins() const {
    QMutexLocker lock(&state_->mutex);
    return state_->logins;
}

int SmtpTestServer::connections() const {
    QMutexLocker lock(&state_->mutex);
    return state_->connections;
}

// ---- Reading composed messages ----

namespace {

// RFC 2047: encoded words decoded; blanks between two adjacent encoded words dropped.
QString decodeWords(const QString &value) {
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)"));
    QString out;
    qsizetype at = 0;
    bool lastWasWord = false;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString between = value.mid(at, match.capturedStart() - at);
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        QByteArray bytes;
        if (match.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            bytes = QByteArray::fromBase64(match.captured(3).toLatin1());
        } else {
            bytes = QByteArray::fromPercentEncoding(match.captured(3).toLatin1().replace('_', ' '),
                                                    '=');
        }
        out += match.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
                   ? QString::fromUtf8(bytes)
                   : QString::fromLatin1(bytes);
        at = match.capturedEnd();
        lastWasWord = true;
    }
    out += value.mid(at);
    return out;
}

// Unfolded header lines of a header block, as (lower-case name, raw value).
QList<std::pair<QString, QString>> headerFields(const QList<QByteArray> &lines) {
    QList<std::pair<QString, QString>> fields;
    for (const QByteArray &line : lines) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.isEmpty()) {
            fields.last().second += QString::fromUtf8(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        fields.append({QString::fromUtf8(line.left(colon)).trimmed().toLower(),
                       QString::fromUtf8(line.mid(colon + 1)).trimmed()});
    }
    return fields;
}

// Parameters of a structured header ("type; a=b; c=\"d\""), names lower-case, quotes removed.
QMap<QString, QString> parameters(const QString &value) {
    QMap<QString, QString> params;
    QStringList pieces;
    QString current;
    bool quoted = false;
    for (const QChar c : value) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            pieces.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.append(current);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = pieces[i].trimmed();
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString v = piece.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            v = v.mid(1, v.size() - 2);
        params.insert(piece.left(eq).trimmed().toLower(), v);
    }
    return params;
}

// The file name from RFC 2231 "filename*" (possibly continued) or a plain "filename".
QString fileNameOf(const QMap<QString, QString> &params) {
    QString extended;
    if (params.contains(QStringLiteral("filename*"))) {
        extended = params.value(QStringLiteral("filename*"));
    } else {
        for (int n = 0;; ++n) {
            const QString encoded = QStringLiteral("filename*%1*").arg(n);
            const QString plain = QStringLiteral("filename*%1").arg(n);
            if (params.contains(encoded))
                extended += params.value(encoded);
            else if (params.contains(plain))
                extended += QString::fromLatin1(plain.toLatin1().toPercentEncoding());
            else
                break;
        }
    }
    if (!extended.isEmpty()) {
        const qsizetype first = extended.indexOf(QLatin1Char('\''));
        const qsizetype second = extended.indexOf(QLatin1Char('\''), first + 1);
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(extended.mid(second + 1).toLatin1());
        return QString::fromUtf8(bytes);
    }
    return decodeWords(params.value(QStringLiteral("filename")));
}

} // namespace

ParsedMail parseMail(const QByteArray &data) {
    ParsedMail mail;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) {
            mail.problem = QStringLiteral("bare LF at byte %1").arg(i);
            return mail;
        }
    }
    const QList<QByteArray> lines = data.split('\n');
    QList<QByteArray> crlfLess;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > 998) {
            mail.problem = QStringLiteral("line longer than 998 characters");
            return mail;
        }
        crlfLess.append(line);
    }
    const qsizetype blank = crlfLess.indexOf(QByteArray());
    if (blank < 0) {
        mail.problem = QStringLiteral("no end of the header");
        return mail;
    }
    mail.rawHeaderLines = crlfLess.mid(0, blank);
    QString contentType;
    for (const auto &[name, value] : headerFields(mail.rawHeaderLines)) {
        if (name == QLatin1String("content-type"))
            contentType = value;
        if (!mail.headers.contains(name))
            mail.headers.insert(name, decodeWords(value));
    }
    const QString boundary = parameters(contentType).value(QStringLiteral("boundary"));
    if (!contentType.startsWith(QLatin1String("multipart/mixed"), Qt::CaseInsensitive) ||
        boundary.isEmpty()) {
        mail.problem = QStringLiteral("not multipart/mixed: ") + contentType;
        return mail;
    }
    const QByteArray delimiter = "--" + boundary.toLatin1();
    QList<QList<QByteArray>> partLines;
    bool closed = false;
    for (qsizetype i = blank + 1; i < crlfLess.size() && !closed; ++i) {
        const QByteArray &line = crlfLess[i];
        if (line == delimiter)
            partLines.append(QList<QByteArray>());
        else if (line == delimiter + "--")
            closed = true;
        else if (!partLines.isEmpty())
            partLines.last().append(line);
    }
    if (!closed) {
        mail.problem = QStringLiteral("closing boundary missing");
        return mail;
    }
    for (const auto &part : partLines) {
        const qsizetype end = part.indexOf(QByteArray());
        if (end < 0) {
            mail.problem = QStringLiteral("part without header end");
            return mail;
        }
        ParsedMail::Part parsed;
        QString disposition;
        for (const auto &[name, value] : headerFields(part.mid(0, end))) {
            parsed.headers.insert(name, value);
            if (name == QLatin1String("content-disposition"))
                disposition = value;
        }
        if (parsed.headers.value(QStringLiteral("content-transfer-encoding"))
                .compare(QLatin1String("base64"), Qt::CaseInsensitive) != 0) {
            mail.problem = QStringLiteral("part not in base64");
            return mail;
        }
        const auto decoded = QByteArray::fromBase64Encoding(
            part.mid(end + 1).join(QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            mail.problem = QStringLiteral("broken base64");
            return mail;
        }
        parsed.content = *decoded;
        if (!disposition.isEmpty())
            parsed.fileName = fileNameOf(parameters(disposition));
        mail.parts.append(parsed);
    }
    mail.ok = true;
    return mail;
}

MailAddress parseAddress(const QString &headerValue) {
    const qsizetype open = headerValue.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = headerValue.lastIndexOf(QLatin1Char('>'));
    if (open < 0 || close < open)
        return {QString(), headerValue.trimmed()};
    return {headerValue.left(open).trimmed(), headerValue.mid(open + 1, close - open - 1)};
}

} // namespace vornex::test
