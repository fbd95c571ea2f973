// The user's real credential store. Needs a session bus with a Secret Service (gnome-keyring):
// run-keychain-test.sh beside this file provides one and sets VORNEX_REQUIRE_KEYCHAIN, which
// turns a missing store from a skip into a failure.
#include "KeychainCredentials.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vornex;

namespace {

#define SKIP_OR_FAIL(reason)                                                                       \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("VORNEX_REQUIRE_KEYCHAIN"))                                  \
            FAIL() << (reason);                                                                    \
        GTEST_SKIP() << (reason);                                                                  \
    } while (false)

class KeychainCredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_OR_FAIL("no D-Bus session bus (run tests/platform/run-keychain-test.sh)");
        // A key of our own, so that a run never meets a secret of an earlier one.
        key = QStringLiteral("test/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!store.write(key, QStringLiteral("probe")))
            SKIP_OR_FAIL("no Secret Service on the session bus: " +
                         store.lastError().toStdString());
    }
    void TearDown() override {
        if (!key.isEmpty())
            store.remove(key);
    }

    KeychainCredentialStore store;
    QString key;
};

TEST_F(KeychainCredentialStoreTest, KeepsASecretAcrossStoreObjects) {
    const QString secret = QStringLiteral("パス word\twith \"quotes\" 🔑");
    ASSERT_TRUE(store.write(key, secret)) << store.lastError().toStdString();
    // Another object (as at the program's next start) finds it in the user's store.
    KeychainCredentialStore other;
    EXPECT_EQ(other.read(key), std::optional<QString>(secret));

    ASSERT_TRUE(store.write(key, QStringLiteral("second"))) << store.lastError().toStdString();
    EXPECT_EQ(other.read(key), std::optional<QString>(QStringLiteral("second")));
}

TEST_F(KeychainCredentialStoreTest, RemovedOrUnknownKeysReadAsNothingWithoutAnError) {
    EXPECT_TRUE(store.remove(key)) << store.lastError().toStdString();
    EXPECT_EQ(store.read(key), std::nullopt);
    EXPECT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
    EXPECT_EQ(store.read(QStringLiteral("test/never-stored")), std::nullopt);
    EXPECT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
    EXPECT_TRUE(store.remove(QStringLiteral("test/never-stored")));
}

// The user's own keyring tools see the secret under the program's service name.
TEST_F(KeychainCredentialStoreTest, FilesSecretsUnderTheProgramsServiceName) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (tool.isEmpty())
        GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
    ASSERT_TRUE(store.write(key, QStringLiteral("visible"))) << store.lastError().toStdString();
    QProcess lookup;
    lookup.start(tool, {QStringLiteral("lookup"), QStringLiteral("server"),
                        QString::fromLatin1(KeychainCredentialStore::kService),
                        QStringLiteral("user"), key});
    ASSERT_TRUE(lookup.waitForFinished(30000));
    EXPECT_EQ(lookup.readAllStandardOutput().trimmed(), "visible");
}

} // namespace
