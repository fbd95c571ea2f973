// The online update's platform side: downloads over HTTPS from a real server on 127.0.0.1 with
// a certificate made for the run, the package names the update accepts, the Ed25519 signature
// check with a throw-away key, and the per-user settings store.
#include "UpdateDownload.h"
#include "Registry.h"

#include "HttpsTestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <memory>

namespace vornex {
namespace {

using test::HttpsTestServer;

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A throw-away Ed25519 key: signs in memory, writes its public half as PEM.
class ThrowAwayKey {
public:
    ThrowAwayKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QByteArray sign(const QByteArray &message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        return QByteArray(reinterpret_cast<const char *>(signature), qsizetype(length));
    }

    QByteArray publicPem() const {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key_.get());
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(length));
        BIO_free(bio);
        return pem;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

class UpdateDownloadTest : public testing::Test {
protected:
    QString file(const QString &name) const { return dir.filePath(name); }

    // Settings that trust only `server`'s certificate, with short time-outs.
    DownloadSettings trusting(const HttpsTestServer &server) {
        writeFile(file(QStringLiteral("ca.pem")), server.certificatePem());
        DownloadSettings settings;
        settings.caFile = file(QStringLiteral("ca.pem"));
        settings.connectTimeoutSeconds = 3;
        settings.totalTimeoutSeconds = 5;
        settings.stallSeconds = 1;
        return settings;
    }

    QTemporaryDir dir;
};

TEST_F(UpdateDownloadTest, DownloadsAFileAndReplacesTheOldOne) {
    HttpsTestServer server(
        HttpsTestServer::Routes{{"/vornex/lastupdate", {200, "text/plain", "main-2.tar\r\n"}}});
    const QString destination = file(QStringLiteral("lastupdate"));
    writeFile(destination, "old list");
    QString error;
    ASSERT_TRUE(DownloadFile(QUrl(server.url(QStringLiteral("/vornex/lastupdate"))), destination,
                             trusting(server), &error))
        << error.toStdString();
    EXPECT_EQ(readFile(destination), QByteArray("main-2.tar\r\n"));
    EXPECT_FALSE(QFile::exists(destination + QStringLiteral(".part")));
}

// Every failure leaves no file behind, not even an older copy of it: a stale list must not
// stand in for one that could not be fetched.
TEST_F(UpdateDownloadTest, AFailedDownloadLeavesNoFile) {
    HttpsTestServer server(HttpsTestServer::Routes{
        {"/stall", {200, "text/plain", {}, {}, true}},
        {"/to-http", {302, "text/plain", {}, {"Location: http://127.0.0.1:1/x"}}},
        {"/ok", {200, "text/plain", "data"}}});
    HttpsTestServer stranger(HttpsTestServer::Answer{200, "text/plain", "data"});
    const DownloadSettings trusted = trusting(server);
    DownloadSettings tooSmall = trusted;
    tooSmall.maxBytes = 3;
    const struct {
        const char *what;
        QString url;
        DownloadSettings settings;
    } cases[] = {
        {"missing file (404)", server.url(QStringLiteral("/missing")), trusted},
        {"untrusted certificate", stranger.url(QStringLiteral("/ok")), trusted},
        {"plain http", QStringLiteral("http://127.0.0.1:%1/ok").arg(server.port()), trusted},
        {"redirect to plain http", server.url(QStringLiteral("/to-http")), trusted},
        {"stalled server", server.url(QStringLiteral("/stall")), trusted},
        {"larger than allowed", server.url(QStringLiteral("/ok")), tooSmall},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString destination = file(QStringLiteral("target"));
        writeFile(destination, "an older copy");
        QElapsedTimer timer;
        timer.start();
        QString error;
        EXPECT_FALSE(DownloadFile(QUrl(c.url), destination, c.settings, &error));
        EXPECT_LT(timer.elapsed(), 8000);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(destination));
        EXPECT_FALSE(QFile::exists(destination + QStringLiteral(".part")));
    }
}

TEST(UpdatePackageName, OnlyPlainTarNamesPass) {
    const struct {
        const char *name;
        bool valid;
    } cases[] = {
        {"main.tar", true},
        {"report2.tar", true},
        {"vornex-2026.12.16_1.tar.gz", true},
        {"", false},
        {".tar", false},
        {"../main.tar", false},
        {"sub/main.tar", false},
        {"-rf.tar", false},
        {"main tar.tar", false},
        {"a;rm -rf ~.tar", false},
        {"$(id).tar", false},
        {"main.tar\nx.tar", false},
        {"main.cab", false},
        {"main.tar.bz2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidPackageName(QString::fromUtf8(c.name)), c.valid) << c.name;
    EXPECT_FALSE(IsValidPackageName(QString(120, QLatin1Char('a')) + QStringLiteral(".tar")));
}

TEST_F(UpdateDownloadTest, SignatureCheck) {
    const ThrowAwayKey supplier;
    const ThrowAwayKey other;
    const QByteArray package = QByteArray("a package's bytes ").repeated(1000);
    writeFile(file(QStringLiteral("supplier.pem")), supplier.publicPem());
    writeFile(file(QStringLiteral("not-a-key.pem")), "-----BEGIN PUBLIC KEY-----\nxx\n");
    QByteArray tampered = package;
    tampered[500] = 'X';
    const struct {
        const char *what;
        QByteArray bytes;
        QByteArray signature; // empty: no signature file
        const char *key;
        bool valid;
    } cases[] = {
        {"signed by the supplier", package, supplier.sign(package), "supplier.pem", true},
        {"one byte changed", tampered, supplier.sign(package), "supplier.pem", false},
        {"signed by another key", package, other.sign(package), "supplier.pem", false},
        {"no signature", package, {}, "supplier.pem", false},
        {"signature cut short", package, supplier.sign(package).left(63), "supplier.pem", false},
        {"no public key", package, supplier.sign(package), "missing.pem", false},
        {"unreadable public key", package, supplier.sign(package), "not-a-key.pem", false},
        {"empty package signed", QByteArray(), supplier.sign(QByteArray()), "supplier.pem", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file(QStringLiteral("main.tar"));
        writeFile(path, c.bytes);
        QFile::remove(path + QStringLiteral(".sig"));
        if (!c.signature.isEmpty())
            writeFile(path + QStringLiteral(".sig"), c.signature);
        QString error;
        EXPECT_EQ(VerifyPackageSignature(path, path + QStringLiteral(".sig"),
                                         file(QString::fromUtf8(c.key)), &error),
                  c.valid);
        EXPECT_EQ(error.isEmpty(), c.valid);
    }
}

TEST_F(UpdateDownloadTest, SettingsStoreWritesTheDefaultOnFirstRead) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    EXPECT_EQ(RegistryReadString(QStringLiteral("updatepath"), QStringLiteral("https://a/")),
              QStringLiteral("https://a/"));
    // Stored: another default does not change it.
    EXPECT_EQ(RegistryReadString(QStringLiteral("updatepath"), QStringLiteral("https://b/")),
              QStringLiteral("https://a/"));
    // An empty value is a value.
    EXPECT_TRUE(RegistryWriteString(QStringLiteral("lastupdate"), QString()));
    EXPECT_EQ(RegistryReadString(QStringLiteral("lastupdate"), QStringLiteral("x")), QString());
    EXPECT_EQ(RegistryReadInteger(QStringLiteral("count"), 7), 7);
    EXPECT_TRUE(RegistryWriteInteger(QStringLiteral("count"), 9));
    EXPECT_EQ(RegistryReadInteger(QStringLiteral("count"), 7), 9);
    EXPECT_TRUE(RegistryReadBoolean(QStringLiteral("flag"), true));
    EXPECT_TRUE(RegistryWriteBoolean(QStringLiteral("flag"), false));
    EXPECT_FALSE(RegistryReadBoolean(QStringLiteral("flag"), true));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("FERNCROFT/VORNEX.conf"))));
}

} // namespace
} // namespace vornex
