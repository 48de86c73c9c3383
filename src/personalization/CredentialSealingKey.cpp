#include "personalization/CredentialSealingKey.h"

#include <memory>
#include <mutex>

namespace quillora {

using foundation::Bytes;
using foundation::crypto::SymmetricKey;

namespace {

struct CachedKey {
    std::mutex mutex;  // also keeps two threads from making two keys
    std::optional<SymmetricKey> key;
    // The last look found no key: a key had later is reported.
    bool wasUnavailable = false;
};

constexpr platform::KeychainInteraction never = platform::KeychainInteraction::notAllowed;

}  // namespace

SealingKeyProvider makeCredentialSealingKeyProvider(const SecureCredentialStore& credentials,
                                                    std::string credentialName, std::shared_ptr<KeyringAccess> access)
{
    auto cached = std::make_shared<CachedKey>();
    return [&credentials, name = std::move(credentialName), cached,
            access = std::move(access)]() -> std::optional<SymmetricKey> {
        std::lock_guard lock(cached->mutex);
        if (cached->key) {
            return cached->key;
        }
        // A stored value of another size is no keyring problem: unlocking would not help.
        bool wrongSize = false;
        if (const std::optional<Bytes> stored = credentials.read(name, never)) {
            if (stored->size() == SymmetricKey::kSize) {
                cached->key = SymmetricKey(*stored);
            } else {
                wrongSize = true;
            }
        } else if (!credentials.hasValue(name)) {
            const SymmetricKey fresh = SymmetricKey::random();
            if (credentials.write(fresh.bytes(), name, never)) {
                cached->key = fresh;
            }
        }
        if (access && !cached->key && !wrongSize) {
            access->reportKeyUnavailable();
        } else if (access && cached->key && cached->wasUnavailable) {
            access->reportKeyAvailable();
        }
        cached->wasUnavailable = !cached->key;
        return cached->key;
    };
}

}  // namespace quillora
