#include "personalization/CredentialSealingKey.h"

#include <memory>
#include <mutex>

#include "foundation/MainExecutor.h"

namespace quillora {

using foundation::Bytes;
using foundation::crypto::SymmetricKey;

namespace {

struct CachedKey {
    std::mutex mutex;  // also keeps two threads from making two keys
    std::optional<SymmetricKey> key;
    // The user was asked to unlock the keyring once and the key did not come (declined, or no
    // prompt could be shown): asking on every later sealing would put the prompt up again and
    // again while they type. The key is still read without asking once they unlock it.
    bool askedOnce = false;
};

platform::KeychainInteraction interactionOfThisThread()
{
    const foundation::MainExecutor* executor = foundation::MainExecutor::installed();
    return executor && executor->isMainThread() ? platform::KeychainInteraction::notAllowed
                                                : platform::KeychainInteraction::allowed;
}

}  // namespace

SealingKeyProvider makeCredentialSealingKeyProvider(const SecureCredentialStore& credentials,
                                                    std::string credentialName)
{
    auto cached = std::make_shared<CachedKey>();
    return [&credentials, name = std::move(credentialName), cached]() -> std::optional<SymmetricKey> {
        std::lock_guard lock(cached->mutex);
        if (cached->key) {
            return cached->key;
        }
        const platform::KeychainInteraction interaction = cached->askedOnce ? platform::KeychainInteraction::notAllowed
                                                                            : interactionOfThisThread();
        const auto result = [&]() -> std::optional<SymmetricKey> {
            if (const std::optional<Bytes> stored = credentials.read(name, interaction)) {
                if (stored->size() == SymmetricKey::kSize) {
                    cached->key = SymmetricKey(*stored);
                }
                return cached->key;
            }
            if (credentials.hasValue(name)) {
                return std::nullopt;  // present but not readable now
            }
            const SymmetricKey fresh = SymmetricKey::random();
            if (credentials.write(fresh.bytes(), name, interaction)) {
                cached->key = fresh;
            }
            return cached->key;
        }();
        if (!result && interaction == platform::KeychainInteraction::allowed) {
            cached->askedOnce = true;
        }
        return result;
    };
}

}  // namespace quillora
