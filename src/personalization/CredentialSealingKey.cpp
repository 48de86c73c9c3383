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
        const platform::KeychainInteraction interaction = interactionOfThisThread();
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
    };
}

}  // namespace quillora
