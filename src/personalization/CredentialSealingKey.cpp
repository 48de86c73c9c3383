#include "personalization/CredentialSealingKey.h"

#include <memory>

namespace quillora {

using foundation::Bytes;
using foundation::crypto::SymmetricKey;

SealingKeyProvider makeCredentialSealingKeyProvider(const SecureCredentialStore& credentials,
                                                    std::string credentialName)
{
    auto cached = std::make_shared<std::optional<SymmetricKey>>();
    return [&credentials, name = std::move(credentialName), cached]() -> std::optional<SymmetricKey> {
        if (*cached) {
            return *cached;
        }
        if (const std::optional<Bytes> stored = credentials.read(name)) {
            if (stored->size() == SymmetricKey::kSize) {
                *cached = SymmetricKey(*stored);
            }
            return *cached;
        }
        if (credentials.hasValue(name)) {
            return std::nullopt;  // present but not readable now
        }
        const SymmetricKey fresh = SymmetricKey::random();
        if (credentials.write(fresh.bytes(), name)) {
            *cached = fresh;
        }
        return *cached;
    };
}

}  // namespace quillora
