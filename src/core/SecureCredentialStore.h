#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Bytes.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

namespace quillora {

// Small secrets (the users' API keys for the hosted providers) kept as keychain
// generic-password items of one service, one item per normalised key.
//
// Older versions kept a sealed copy in the user defaults instead: an AES-GCM box in combined
// form under "quillora.secure." + the normalised key, sealed with a key derived from the
// device identifier and a salt of the build configuration. Such a copy is read when the
// keychain has no item, moved into the keychain at that read, and removed once moved, when
// it is damaged, and when the key is written or deleted. No copy is ever written.
//
// The store keeps no state of its own: each call asks the keychain and the user defaults.
// No operation throws or reports: a failed read is none, a failed write false.
class SecureCredentialStore {
public:
    using DeviceIdentifierReader = std::function<std::optional<std::string>()>;

    static constexpr std::string_view service = "dev.quillora.app.secure-storage.v1";
    static constexpr std::string_view legacyKeyPrefix = "quillora.secure.";

    // readDeviceIdentifier gives the identifier the legacy copies are bound to, none when
    // it cannot be read; by default platform::platformUUIDString.
    SecureCredentialStore(platform::Keychain& keychain, platform::UserDefaults& userDefaults,
                          DeviceIdentifierReader readDeviceIdentifier = {});

    // The key trimmed of white space and newlines and lower-cased; "default" when empty.
    static std::string normalizedKey(std::string_view key);

    // The stored secret; a legacy copy is moved into the keychain here. Without interaction
    // a locked keychain gives none instead of asking the user to unlock it.
    std::optional<foundation::Bytes> read(
        std::string_view key, platform::KeychainInteraction interaction = platform::KeychainInteraction::allowed) const;
    // Whether a secret is stored, from a presence-only look: a keychain item (also a locked
    // one) or a legacy copy large enough to be a sealed box. Reads no secret, so it never
    // asks the user to unlock anything, and moves nothing.
    bool hasValue(std::string_view key) const;
    // True when the keychain holds the data afterwards (added, or replacing the old data).
    bool write(std::span<const uint8_t> data, std::string_view key,
               platform::KeychainInteraction interaction = platform::KeychainInteraction::allowed) const;
    // Deletes the keychain item and the legacy copy; deleting nothing is fine.
    void deleteValue(std::string_view key) const;

    // Whether secrets can be stored and read now without asking the user; asks nothing.
    platform::KeychainAvailability keychainAvailability() const;
    // Asks the user to unlock the keychain, or to create it when there is none, and to unlock
    // this store's locked items. Blocks until they answer: off the main thread, and only as the
    // user's own choice. True when secrets can be stored and read without asking afterwards.
    bool openKeychain() const;

private:
    static platform::GenericPasswordItem itemFor(const std::string& account);
    std::optional<foundation::Bytes> readLegacyCopy(const std::string& account,
                                                    platform::KeychainInteraction interaction) const;
    bool writeNormalized(std::span<const uint8_t> data, const std::string& account,
                         platform::KeychainInteraction interaction) const;

    platform::Keychain& keychain_;
    platform::UserDefaults& userDefaults_;
    DeviceIdentifierReader readDeviceIdentifier_;
};

}  // namespace quillora
