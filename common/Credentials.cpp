/*
 * Holds the one credential store the program shares, starting with a memory store so that there is
 * one before any is installed.
 */
#include "Credentials.h"

namespace vornex {

namespace {
std::shared_ptr<CredentialStore> &installedStore() {
    static std::shared_ptr<CredentialStore> store = std::make_shared<MemoryCredentialStore>();
    return store;
}
} // namespace

CredentialStore &credentialStore() {
    return *installedStore();
}

// Answers the replaced store, so that a caller can put it back later; null installs a new, empty
// memory store. A reference taken from credentialStore() lasts only as long as somebody owns that
// store.
std::shared_ptr<CredentialStore> setCredentialStore(std::shared_ptr<CredentialStore> store) {
    auto previous = installedStore();
    installedStore() = store ? std::move(store) : std::make_shared<MemoryCredentialStore>();
    return previous;
}

} // namespace vornex
