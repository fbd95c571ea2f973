#include "SmtpMail.h"

#include "Curl.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstring>
#include <memory>

namespace vornex {

namespace {

// Longest UTF-8 run per encoded word: 39 bytes give 52 base64 characters, so a word of 64
// characters plus a header name stays within the 76 characters RFC 2047 allows per line.
constexpr int kEncodedWordBytes = 39;
constexpr int kBase64LineLength = 76;
// Longest piece of an RFC 2231 continued parameter value.
constexpr int kParameterPieceLength = 60;

// RFC 2047 "B" encoded words of the text, each a whole number of characters (a character is
// never cut between two words, or a reader would show broken text).
QList<QByteArray> encodedWords(const QString &text) {
    QList<QByteArray> words;
    QByteArray chunk;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        const QByteArray utf8 = text.mid(i, length).toUtf8();
        if (chunk.size() + utf8.size() > kEncodedWordBytes)
            flush();
        chunk += utf8;
        i += length;
    }
    flush();
    return words;
}

// The text as header content: encoded words folded onto continuation lines.
QByteArray encodedHeaderText(const QString &text) {
    return encodedWords(text).join("\r\n ");
}

bool isPlainAscii(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

// A single-line header value from a setting: line breaks would let a setting add headers.
QByteArray headerLine(const QString &text) {
    QString line = text;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return isPlainAscii(line) ? line.toLatin1() : encodedHeaderText(line);
}

// Content-Type "name" and Content-Disposition "filename" parameters of an attachment. Names
// that are not plain ASCII go out twice: RFC 2231 (what current readers use) and an RFC 2047
// encoded "name" (what older readers understand).
QByteArray contentTypeName(const QString &fileName) {
    if (isPlainAscii(fileName))
        return "name=\"" + fileName.toLatin1() + '"';
    // Folding inside the quotes is allowed; readers drop the blanks between encoded words.
    return "name=\"" + encodedWords(fileName).join("\r\n ") + '"';
}

QByteArray dispositionFileName(const QString &fileName) {
    if (isPlainAscii(fileName))
        return "filename=\"" + fileName.toLatin1() + '"';
    // RFC 2231 attribute characters stay, everything else is %XX.
    const QByteArray value = "UTF-8''" + fileName.toUtf8().toPercentEncoding("!#$&+^`{|}~");
    if (value.size() <= kParameterPieceLength)
        return "filename*=" + value;
    QList<QByteArray> pieces;
    qsizetype at = 0;
    while (at < value.size()) {
        qsizetype length = std::min<qsizetype>(kParameterPieceLength, value.size() - at);
        // Never cut a %XX triplet.
        if (at + length < value.size()) {
            if (value.at(at + length - 1) == '%')
                length -= 1;
            else if (length >= 2 && value.at(at + length - 2) == '%')
                length -= 2;
        }
        pieces.append("filename*" + QByteArray::number(pieces.size()) +
                      "*=" + value.mid(at, length));
        at += length;
    }
    return pieces.join(";\r\n ");
}

void appendBase64(QByteArray &out, const QByteArray &data) {
    const QByteArray encoded = data.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
        out += encoded.mid(at, kBase64LineLength) + "\r\n";
}

QByteArray messageIdDomain(const QString &address) {
    const QString domain = address.section(QLatin1Char('@'), 1).trimmed();
    const QByteArray ascii = QUrl::toAce(domain);
    return ascii.isEmpty() ? QByteArrayLiteral("localhost") : ascii;
}

// An address for the SMTP envelope and the headers: one word with an "@", nothing a server
// could read as another command or a header could read as another line.
bool isUsableAddress(const QString &address) {
    if (!address.contains(QLatin1Char('@')))
        return false;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u',' ||
            c.unicode() == 0x7f)
            return false;
    }
    return true;
}

struct UploadSource {
    const QByteArray *data = nullptr;
    qsizetype position = 0;
};

// libcurl pulls the message through this callback. It only copies bytes, so nothing can throw
// across the C boundary.
extern "C" size_t readMessage(char *buffer, size_t size, size_t count, void *userData) noexcept {
    auto *source = static_cast<UploadSource *>(userData);
    const qsizetype left = source->data->size() - source->position;
    const size_t length = std::min<size_t>(size * count, size_t(left));
    std::memcpy(buffer, source->data->constData() + source->position, length);
    source->position += qsizetype(length);
    return length;
}

struct SlistCleanup {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

QString sendWithCurl(const SmtpServer &server, const MailMessage &message) {
    if (server.host.trimmed().isEmpty())
        return QStringLiteral("送信サーバーが指定されていません");
    if (!isUsableAddress(message.senderAddress))
        return QStringLiteral("送信元アドレスが正しくありません: ") + message.senderAddress;
    if (!isUsableAddress(message.recipient))
        return QStringLiteral("送信先アドレスが正しくありません: ") + message.recipient;

    const QByteArray mail = composeMail(message, server.clientName);

    const CurlHandle curl = NewCurlHandle();
    if (!curl)
        return QStringLiteral("libcurl を初期化できません");
    CURL *handle = curl.get();

    // The URL's path is what libcurl says in EHLO.
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(server.host.trimmed());
    url.setPort(server.port > 0 && server.port < 65536 ? server.port : 587);
    url.setPath(QLatin1Char('/') + server.clientName);
    if (!url.isValid())
        return QStringLiteral("送信サーバーの指定が正しくありません: ") + server.host;
    const QByteArray urlText = url.toEncoded();

    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(server.caFile);
    const QByteArray from = '<' + message.senderAddress.toUtf8() + '>';
    std::unique_ptr<curl_slist, SlistCleanup> recipients(
        curl_slist_append(nullptr, ('<' + message.recipient.toUtf8() + '>').constData()));
    if (!recipients)
        return QStringLiteral("送信先リストを作れません");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    UploadSource source{&mail, 0};

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    // Signals would disturb the program's other threads; timeouts work without them.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(server.connectTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(server.totalTimeoutSeconds));
    // The password must never cross the network in clear text: STARTTLS or no mail at all,
    // and the server proves who it is.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.caFile.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
        // Only the configured file: the built-in folder would trust every public CA as well.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &source);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(mail.size()));

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return {};
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : detail;
}

} // namespace

QByteArray composeMail(const MailMessage &message, const QString &mailerName,
                       const QDateTime &date) {
    // Every part is base64, whose alphabet has no "_", so this boundary cannot occur inside.
    const QByteArray boundary =
        "=_vornex_" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).replace('-', "");
    const QByteArray sender = message.senderAddress.toUtf8();

    QByteArray out;
    out += "From: ";
    if (!message.senderName.isEmpty())
        out += encodedHeaderText(message.senderName) + "\r\n <" + sender + ">\r\n";
    else
        out += sender + "\r\n";
    out += "To: " + message.recipient.toUtf8() + "\r\n";
    out += "Subject: " + encodedHeaderText(message.subject) + "\r\n";
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
           messageIdDomain(message.senderAddress) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (!mailerName.isEmpty())
        out += "X-Mailer: " + headerLine(mailerName) + "\r\n";
    out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    out += "This is a multi-part message in MIME format.\r\n";

    out += "\r\n--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=\"UTF-8\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    appendBase64(out, message.body.toUtf8());

    for (const MailAttachment &attachment : message.attachments) {
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: application/octet-stream;\r\n " +
               contentTypeName(attachment.fileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment;\r\n " + dispositionFileName(attachment.fileName) +
               "\r\n\r\n";
        appendBase64(out, attachment.content);
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

QString sendMail(const SmtpServer &server, const MailMessage &message) {
    try {
        return sendWithCurl(server, message);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("メール送信中に不明なエラーが発生しました");
    }
}

} // namespace vornex
