#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace vornex {

// Secrets of the installation (the database password, the error-report mail password) live in
// the user's credential store, never in an ini file or a log. Keys are short names such as
// "database/SYSDBA" or "mail/support@example.jp".
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, or nothing when none is stored or the store cannot be reached.
    virtual std::optional<QString> read(const QString &key) = 0;
    // Answers false when the store refused the secret.
    virtual bool write(const QString &key, const QString &secret) = 0;
    virtual bool remove(const QString &key) = 0;
};

// Secrets held in memory for the life of the object: for tests and for runs that must not
// touch the user's store.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<QString> read(const QString &key) override {
        const auto it = secrets_.constFind(key);
        if (it == secrets_.cend())
            return std::nullopt;
        return *it;
    }
    bool write(const QString &key, const QString &secret) override {
        secrets_.insert(key, secret);
        return true;
    }
    bool remove(const QString &key) override { return secrets_.remove(key) > 0; }

private:
    QHash<QString, QString> secrets_;
};

// The store the program uses: the user's credential store once the platform layer installed
// it at start, a memory store until then (and in tests).
CredentialStore &credentialStore();
std::shared_ptr<CredentialStore> setCredentialStore(std::shared_ptr<CredentialStore> store);

} // namespace vornex
