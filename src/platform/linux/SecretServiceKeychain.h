#pragma once

#include <optional>
#include <string>

#include "platform/Keychain.h"

namespace quillora::platform {

// The keychain of the Linux desktop: items of the freedesktop Secret Service (GNOME Keyring,
// KWallet) through libsecret, under the schema "dev.quillora.GenericPassword" with the
// attributes "service" and "account". New items go to the default collection (the login
// keyring), which the session unlocks; secrets never reach a file of ours. Operations without
// interaction go through a connection that refuses every prompt the Secret Service asks for,
// so that no unlock or "new keyring" dialog can come up while the user types elsewhere.
class SecretServiceKeychain final : public Keychain {
public:
    using Keychain::addItem;
    using Keychain::copySecret;
    KeychainStatus addItem(const GenericPasswordItem& item, std::span<const uint8_t> secret,
                           KeychainInteraction interaction) override;
    KeychainCopyResult copySecret(const GenericPasswordItem& item, KeychainInteraction interaction) override;
    KeychainStatus updateSecret(const GenericPasswordItem& item, std::span<const uint8_t> secret) override;
    KeychainStatus deleteItem(const GenericPasswordItem& item) override;
    KeychainStatus findItem(const GenericPasswordItem& item) override;
    KeychainAvailability availability() override;
    KeychainStatus openForService(const std::string& service) override;

    // Why items cannot be stored and read without asking the user right now (no session
    // bus, no Secret Service, no default collection, or a locked one); none when they can.
    static std::optional<std::string> availabilityProblem();
};

}  // namespace quillora::platform
