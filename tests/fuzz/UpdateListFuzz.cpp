// The online update's readers of what the server sends, on any content. The first byte chooses:
//   'L' (and any other byte)  the update list "lastupdate": its lines, the packages to fetch and
//                              their names, which reach a shell script;
//   'S'                        the signature check: public key PEM, signature and package,
//                              separated by a line "--8<--";
//   'M'                        the signed manifest: its version and its packages with their
//                              hashes.
#include "FuzzSupport.h"

#include "UpdateDownload.h"

#include <QRegularExpression>

using namespace vornex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray content = fuzz::bytes(data + 1, size - 1);
    if (data[0] == 'S') {
        const auto [key, rest] = fuzz::splitAt(content, "\n--8<--\n");
        const auto [signature, package] = fuzz::splitAt(rest, "\n--8<--\n");
        const QString keyFile = fuzz::scratchFile(QStringLiteral("key.pem"), key);
        const QString signatureFile = fuzz::scratchFile(QStringLiteral("package.sig"), signature);
        const QString packageFile = fuzz::scratchFile(QStringLiteral("package.tar"), package);
        QString error;
        if (!VerifyPackageSignature(packageFile, signatureFile, keyFile, &error))
            FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    if (data[0] == 'M') {
        QString error;
        const std::optional<UpdateManifest> manifest = ParseUpdateManifest(content, &error);
        if (!manifest) {
            FUZZ_CHECK(!error.isEmpty());
            return 0;
        }
        FUZZ_CHECK(IsValidVersion(manifest->version));
        FUZZ_CHECK(CompareVersions(manifest->version, manifest->version) == 0);
        FUZZ_CHECK(!manifest->packages.isEmpty() &&
                   manifest->packages.size() == manifest->sha256.size());
        static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{64}\\z"));
        for (qsizetype i = 0; i < manifest->packages.size(); ++i) {
            FUZZ_CHECK(IsValidPackageName(manifest->packages[i]));
            FUZZ_CHECK(hex.match(QString::fromLatin1(manifest->sha256[i])).hasMatch());
        }
        return 0;
    }
    const QStringList lines = UpdateListLines(content);
    QStringList refused;
    const QStringList packages = UpdateListPackages(lines, QStringLiteral("Report"), &refused);
    FUZZ_CHECK(packages.size() <= lines.size());
    // Nothing that a shell would read, no folder, no way up.
    static const QRegularExpression harmless(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9._-]*\\z"));
    for (const QString &name : packages) {
        FUZZ_CHECK(IsValidPackageName(name));
        FUZZ_CHECK(harmless.match(name).hasMatch() && name.size() <= 100);
    }
    return 0;
}
