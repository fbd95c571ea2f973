#pragma once

#include "Credentials.h"

#include <QString>

namespace vornex {

// The user's own credential store through QtKeychain: the Windows credential manager, the
// Secret Service (gnome-keyring, KWallet) on Linux. Every secret is filed under the service
// "FERNCROFT/VORNEX" and the key given. Each call waits for the store in a local event loop
// (the store answers asynchronously), so it needs a QCoreApplication and runs on its thread;
// the user's own store may ask the user to unlock it first. A call gives up after
// timeoutSeconds and then answers as a failure.
class KeychainCredentialStore final : public CredentialStore {
public:
    static constexpr const char *kService = "FERNCROFT/VORNEX";

    explicit KeychainCredentialStore(int timeoutSeconds = 60) : timeoutSeconds_(timeoutSeconds) {}

    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    // True when the key is not stored afterwards, also when it never was.
    bool remove(const QString &key) override;

    // Why the last call failed (the store's own text), empty after a success. A read of a key
    // that is not stored is no failure. Never contains a secret.
    QString lastError() const { return lastError_; }

private:
    int timeoutSeconds_;
    QString lastError_;
};

} // namespace vornex
