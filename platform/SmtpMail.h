#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vornex {

// The mail server a message is handed to. The connection always upgrades to TLS with STARTTLS
// before logging in, and the server's certificate is always verified: against caFile when one
// is given (PEM, replaces the system's trust store), else against the system's trust store.
struct SmtpServer {
    QString host;
    int port = 587;
    QString user;
    QString password; // used for AUTH only; never logged, never part of an error text
    QString caFile;
    // Presented in EHLO and as X-Mailer.
    QString clientName;
    // Bounds on the whole exchange, so that a dead or silent server cannot hold up the caller.
    int connectTimeoutSeconds = 20;
    int totalTimeoutSeconds = 120;
};

struct MailAttachment {
    QString fileName; // the name shown to the reader, without folders
    QByteArray content;
};

struct MailMessage {
    QString senderName;
    QString senderAddress; // also the envelope sender
    QString recipient;     // also the envelope recipient
    QString subject;
    QString body; // plain text; line breaks as CR LF
    QList<MailAttachment> attachments;
};

// The message as sent: CR LF lines, multipart/mixed with a UTF-8 text part and one part per
// attachment, every part in base64. Subject and sender name are RFC 2047 encoded words;
// attachment names that are not plain ASCII are RFC 2231 (filename*) and RFC 2047 (name)
// encoded. The date is the Date header; Message-ID is unique per call.
QByteArray composeMail(const MailMessage &message, const QString &mailerName,
                       const QDateTime &date = QDateTime::currentDateTime());

// Sends the message through the server. Answers an empty text when the server accepted it,
// else the reason (libcurl's error text). Never throws.
QString sendMail(const SmtpServer &server, const MailMessage &message);

} // namespace vornex
