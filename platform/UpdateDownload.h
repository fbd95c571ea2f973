#pragma once

// The online update's side of the platform: downloading a file over HTTPS, the names a package
// may have, and the check of a package's detached Ed25519 signature.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vornex {

struct DownloadSettings {
    // PEM file of the certificates to trust instead of the system's trust store; empty: the
    // system's store. The server's certificate and host name are verified in either case.
    QString caFile;
    int connectTimeoutSeconds = 10;
    // The whole transfer of one file.
    int totalTimeoutSeconds = 600;
    // A transfer slower than one byte a second for this long is given up (a stalled server).
    int stallSeconds = 30;
    // Larger files are refused.
    qint64 maxBytes = qint64(1) << 30;
};

// Downloads `url` into `destination`, replacing it. Only https, with the server's certificate
// and host verified; a redirect may only lead to https again. The data goes to
// destination + ".part" first and replaces `destination` only when the whole file arrived with
// HTTP status 200; on any failure `destination` no longer exists and `error` (when given) says
// why in one line, without the address's query. Blocks the calling thread for at most the
// time-outs of `settings`.
bool DownloadFile(const QUrl &url, const QString &destination, const DownloadSettings &settings,
                  QString *error = nullptr);

// A package name as it may appear in the update list and reach the update script: a letter or
// digit, then letters, digits, '.', '_', '-', ending in ".tar" or ".tar.gz", at most 100
// characters; so never a folder, never "..", never a character the shell would read.
bool IsValidPackageName(const QString &name);

// The lines of an update list ("lastupdate": UTF-8, a byte-order mark dropped, CR LF or LF),
// without their line ends and without the blank lines at the end.
QStringList UpdateListLines(const QByteArray &content);

// The packages of an update list to fetch, in list order: the main package (line 1) and the
// report packages (the further lines whose name contains `reportFolder`, case-insensitively),
// each trimmed. A name that IsValidPackageName refuses is left out and added to `refused`
// (when given); when that is the main package, the answer is empty.
QStringList UpdateListPackages(const QStringList &lines, const QString &reportFolder,
                               QStringList *refused = nullptr);

// The signed description of one update on the supplier's server ("lastupdate", signed by
// "lastupdate.sig"): UTF-8 lines, a byte-order mark and blank lines ignored,
//   version 2.25.0.1
//   <SHA-256 of the package, 64 hex digits>  main-20261216.tar
//   <SHA-256>  report2-20261216.tar
// the first package the main package. The version is dotted whole numbers; an update is offered
// only when it is above the installed one.
struct UpdateManifest {
    QString version;
    QStringList packages;     // in the manifest's order, the main package first
    QList<QByteArray> sha256; // lower-case hex, one per package
};

// The manifest of `content`, or nothing when any line is malformed (no version line first, a
// version that is not dotted numbers, a hash that is not 64 hex digits, a package name that
// IsValidPackageName refuses, a name twice, no package); `error` then says which line.
std::optional<UpdateManifest> ParseUpdateManifest(const QByteArray &content,
                                                  QString *error = nullptr);

// Compares dotted versions number by number ("2.10" > "2.9", "2.1" == "2.1.0"); an invalid
// version is below every valid one. Answers <0, 0 or >0.
int CompareVersions(const QString &a, const QString &b);
bool IsValidVersion(const QString &version);

// The SHA-256 of a file's bytes as lower-case hex; empty when it cannot be read.
QByteArray FileSha256(const QString &path);

// Whether `signatureFile` holds a valid Ed25519 signature (64 bytes, as `openssl pkeyutl -sign
// -rawin` writes it) of the whole of `file`, made with the private key belonging to the public
// key in the PEM file `publicKeyFile`. A missing or unreadable file, a key that is not Ed25519
// and a wrong signature all answer false, with the reason in `error` when given.
bool VerifyPackageSignature(const QString &file, const QString &signatureFile,
                            const QString &publicKeyFile, QString *error = nullptr);

} // namespace vornex
