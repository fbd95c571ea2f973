/*
 * Fetches a file over HTTPS, reads the text lists that name update packages, and checks a file's
 * digest and Ed25519 signature. DownloadFile, FileSha256 and VerifyPackageSignature do not call
 * one another or the list readers, so the caller joins the steps and acts on each answer. Both
 * list readers pass each name they keep through IsValidPackageName, and the manifest reader takes
 * its lines from UpdateListLines. Failures come back as a false or empty result, in several
 * functions with a text in an optional output. Only compiled patterns persist between calls.
 */
#include "UpdateDownload.h"

#include "Curl.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vornex {

namespace {

// State shared between DownloadFile and the write callback during one transfer. It is initialised
// by position, so the order of file, written and limit matters. The two flags keep the reason for
// an abort, which libcurl's result code alone would not tell.
struct Sink {
    QFile *file;
    qint64 written = 0;
    qint64 limit;
    bool tooLarge = false;
    bool writeFailed = false;
};

// libcurl may call this many times per transfer, with blocks of varying size. Any return value
// other than the block's length ends the transfer.
size_t writeToFile(char *data, size_t size, size_t count, void *target) {
    auto *sink = static_cast<Sink *>(target);
    const qint64 length = qint64(size * count);
    // Checked before writing, so the part file never grows past the limit. With a limit of 100 and
    // 90 bytes written, a block of 10 still fits and a block of 11 is refused.
    if (sink->written + length > sink->limit) {
        sink->tooLarge = true;
        return 0; // libcurl ends the transfer with a write error
    }
    if (sink->file->write(data, length) != length) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += length;
    return size_t(length);
}

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

} // namespace

bool DownloadFile(const QUrl &url, const QString &destination, const DownloadSettings &settings,
                  QString *error) {
    // Removed before any check, so that every early return also leaves no old file behind.
    // QFile::rename does not overwrite either, so the final step needs the name free.
    QFile::remove(destination);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        setError(error, QStringLiteral("https の接続先ではありません"));
        return false;
    }
    const CurlHandle curl = NewCurlHandle();
    if (!curl) {
        setError(error, QStringLiteral("libcurl を初期化できません"));
        return false;
    }
    const QString partName = destination + QStringLiteral(".part");
    QFile part(partName);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, QStringLiteral("ファイルを作成できません: ") + part.errorString());
        return false;
    }
    CURL *handle = curl.get();
    const QByteArray urlText = url.toEncoded();
    const QByteArray caFile = QFile::encodeName(settings.caFile);
    Sink sink{&part, 0, settings.maxBytes};
    // Like the sink and the header list, this buffer is only referenced by libcurl and must
    // outlive the transfer.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    SetVerifiedHttps(handle, urlText, caFile, settings.connectTimeoutSeconds,
                     settings.totalTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // Applies to redirect targets, which the scheme check at the top never sees.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(settings.stallSeconds));
    // The server is asked for the file itself, never a cached copy of it.
    struct curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Vornex");

    const CURLcode result = curl_easy_perform(handle);
    // libcurl does not copy the list, so it can be freed only once the transfer has ended.
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Closing flushes buffered data and releases the file before it is renamed.
    part.close();

    QString failure;
    // The sink's flags come first: a refused block also makes libcurl report a write error, which
    // would hide the real cause. The status is looked at only after a completed transfer; an error
    // page's body may by then be in the part file, which is deleted below.
    if (sink.tooLarge)
        failure = QStringLiteral("ファイルが大きすぎます");
    else if (sink.writeFailed)
        failure = QStringLiteral("ファイルに書き込めません: ") + part.errorString();
    else if (result != CURLE_OK) {
        // libcurl's texts name the host at most.
        failure = QString::fromUtf8(errorBuffer).trimmed();
        if (failure.isEmpty())
            failure = QString::fromUtf8(curl_easy_strerror(result));
    } else if (status != 200)
        failure = QStringLiteral("HTTP %1").arg(status);
    if (failure.isEmpty() && QFile::rename(partName, destination))
        return true;
    if (failure.isEmpty())
        failure = QStringLiteral("ファイルを置き換えられません");
    QFile::remove(partName);
    setError(error, failure);
    return false;
}

bool IsValidPackageName(const QString &name) {
    // \A and \z tie the match to the whole text; a "$" would also accept a line break at the end.
    // "main.tar.gz" passes, ".tar" fails because the first character must be a letter or digit.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9._-]*\\.tar(\\.gz)?\\z"));
    return name.size() <= 100 && pattern.match(name).hasMatch();
}

QStringList UpdateListLines(const QByteArray &content) {
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only trailing blank lines go. Blank lines further up stay, so an index in the list still
    // matches the line's position in the file. Empty content gives an empty list.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList UpdateListPackages(const QStringList &lines, const QString &reportFolder,
                               QStringList *refused) {
    QStringList packages;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString name = lines.at(i).trimmed();
        // The first line is exempt from the filter because it is the main package. An empty
        // `reportFolder` is contained in every name, so it would let all lines through.
        if (i > 0 && !name.contains(reportFolder, Qt::CaseInsensitive))
            continue;
        if (!IsValidPackageName(name)) {
            if (refused)
                *refused << name;
            // Without a usable main package the report packages are not offered either.
            if (i == 0)
                return {};
            continue;
        }
        packages << name;
    }
    return packages;
}

bool IsValidVersion(const QString &version) {
    // Nine digits per number keep the conversion in CompareVersions far from overflow; one to six
    // numbers are accepted.
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,5}$"));
    return dotted.match(version).hasMatch();
}

int CompareVersions(const QString &a, const QString &b) {
    const bool validA = IsValidVersion(a), validB = IsValidVersion(b);
    // Two invalid versions compare equal (0 - 0); valid against invalid gives 1.
    if (!validA || !validB)
        return int(validA) - int(validB);
    const QStringList x = a.split(u'.'), y = b.split(u'.');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const long long p = x.value(i, QStringLiteral("0")).toLongLong();
        const long long q = y.value(i, QStringLiteral("0")).toLongLong();
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateManifest> ParseUpdateManifest(const QByteArray &content, QString *error) {
    static const QRegularExpression versionLine(QStringLiteral("^version\\s+(\\S+)$"));
    static const QRegularExpression packageLine(QStringLiteral("^([0-9a-fA-F]{64})\\s+(\\S+)$"));
    UpdateManifest manifest;
    int number = 0;
    for (const QString &raw : UpdateListLines(content)) {
        // Counted before blank lines are skipped, so the error names the line as an editor shows
        // it.
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const auto refuse = [&](const QString &why) {
            setError(error,
                     QStringLiteral("%1 行目: %2 (%3)").arg(number).arg(why, line.left(120)));
            return std::nullopt;
        };
        // An empty version means the version line is still awaited. Once it is set, every further
        // line must be a package, so a second version line is refused.
        if (manifest.version.isEmpty()) {
            const QRegularExpressionMatch m = versionLine.match(line);
            if (!m.hasMatch() || !IsValidVersion(m.captured(1)))
                return refuse(QStringLiteral("バージョンの行ではありません"));
            manifest.version = m.captured(1);
            continue;
        }
        const QRegularExpressionMatch m = packageLine.match(line);
        if (!m.hasMatch() || !IsValidPackageName(m.captured(2)))
            return refuse(QStringLiteral("パッケージの行ではありません"));
        if (manifest.packages.contains(m.captured(2)))
            return refuse(QStringLiteral("同じパッケージが二度あります"));
        manifest.packages << m.captured(2);
        // Appended together with the name, so both lists share their indexes. Lower case matches
        // what FileSha256 returns, allowing a direct comparison.
        manifest.sha256 << m.captured(1).toLower().toLatin1();
    }
    if (manifest.packages.isEmpty()) {
        setError(error, QStringLiteral("パッケージがありません"));
        return std::nullopt;
    }
    return manifest;
}

QByteArray FileSha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The device is read to its end in pieces, so a large package need not fit in memory. An empty
    // file still has a 64-digit digest; an empty answer therefore always means failure.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

bool VerifyPackageSignature(const QString &file, const QString &signatureFile,
                            const QString &publicKeyFile, QString *error) {
    QFile keyFile(publicKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("公開鍵を読めません: ") + publicKeyFile);
        return false;
    }
    const QByteArray keyPem = keyFile.read(64 * 1024);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        setError(error, QStringLiteral("公開鍵が Ed25519 の鍵ではありません: ") + publicKeyFile);
        return false;
    }
    QFile signature(signatureFile);
    if (!signature.open(QIODevice::ReadOnly) || signature.size() != 64) {
        setError(error, QStringLiteral("署名ファイルがないか、署名ではありません"));
        return false;
    }
    const QByteArray signatureBytes = signature.readAll();
    QFile package(file);
    if (!package.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("パッケージを読めません"));
        return false;
    }
    // Ed25519 signs the whole message at once; the file is mapped rather than read.
    const qint64 size = package.size();
    // An empty file cannot be mapped, so a non-null pointer with length 0 stands in for it. The
    // mapping belongs to `package`, which must stay open until the verification is done.
    const uchar *data = size > 0 ? package.map(0, size) : reinterpret_cast<const uchar *>("");
    if (!data) {
        setError(error, QStringLiteral("パッケージを読めません"));
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing. The comparison with 1 matters:
    // OpenSSL may report errors as negative values, which would otherwise count as true.
    const bool valid =
        context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(),
                         reinterpret_cast<const unsigned char *>(signatureBytes.constData()),
                         size_t(signatureBytes.size()), data, size_t(size)) == 1;
    if (!valid)
        setError(error, QStringLiteral("署名が一致しません"));
    return valid;
}

} // namespace vornex
