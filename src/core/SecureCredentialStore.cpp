#include "core/SecureCredentialStore.h"

#include "core/BuildConfiguration.h"
#include "foundation/Crypto.h"
#include "foundation/Text.h"
#include "platform/PlatformUUID.h"

namespace quillora {

using platform::KeychainStatus;
namespace crypto = foundation::crypto;

namespace {

std::string legacyKeyFor(const std::string& account)
{
    return std::string(SecureCredentialStore::legacyKeyPrefix) + account;
}

}  // namespace

SecureCredentialStore::SecureCredentialStore(platform::Keychain& keychain, platform::UserDefaults& userDefaults,
                                             DeviceIdentifierReader readDeviceIdentifier)
    : keychain_(keychain), userDefaults_(userDefaults),
      readDeviceIdentifier_(readDeviceIdentifier ? std::move(readDeviceIdentifier)
                                                 : [] { return platform::platformUUIDString(); })
{
}

std::string SecureCredentialStore::normalizedKey(std::string_view key)
{
    std::string normalized = foundation::text::lowercased(foundation::text::trim(key));
    return normalized.empty() ? "default" : normalized;
}

platform::GenericPasswordItem SecureCredentialStore::itemFor(const std::string& account)
{
    return {std::string(service), account};
}

std::optional<foundation::Bytes> SecureCredentialStore::read(std::string_view key,
                                                             platform::KeychainInteraction interaction) const
{
    const std::string account = normalizedKey(key);
    platform::KeychainCopyResult copied = keychain_.copySecret(itemFor(account), interaction);
    switch (copied.status) {
    case KeychainStatus::success: return std::move(copied.secret);
    case KeychainStatus::itemNotFound: return readLegacyCopy(account, interaction);
    default:
        // A locked or unreachable keychain is not an absent item: the legacy copy, if
        // any, waits for a read that can move it.
        return std::nullopt;
    }
}

std::optional<foundation::Bytes> SecureCredentialStore::readLegacyCopy(const std::string& account,
                                                                       platform::KeychainInteraction interaction) const
{
    const std::string legacyKey = legacyKeyFor(account);
    const std::optional<foundation::Bytes> sealed = userDefaults_.dataValue(legacyKey);
    if (!sealed) {
        return std::nullopt;
    }
    if (sealed->size() < crypto::kSealedBoxMinimumSize) {
        userDefaults_.remove(legacyKey);
        return std::nullopt;
    }
    const std::optional<std::string> deviceIdentifier = readDeviceIdentifier_();
    const crypto::SymmetricKey legacySealingKey = crypto::SymmetricKey::machineBound(
        deviceIdentifier, buildConfiguration::legacyCredentialFallbackDeviceIdentifier,
        buildConfiguration::legacyCredentialSealingSalt);
    foundation::Bytes secret;
    try {
        secret = crypto::open(*sealed, legacySealingKey);
    } catch (const crypto::CryptoError& error) {
        // The copy is damaged or from another machine only when it fails against the real
        // device identifier. Under the stand-in identifier the failure may be passing (the
        // identifier could not be read this time), and deleting would lose the user's key.
        if (error.kind() == crypto::CryptoError::Kind::authenticationFailure && deviceIdentifier) {
            userDefaults_.remove(legacyKey);
        }
        return std::nullopt;
    }
    // A successful write removes the copy; after a failed one it stays for the next read.
    writeNormalized(secret, account, interaction);
    return secret;
}

bool SecureCredentialStore::hasValue(std::string_view key) const
{
    const std::string account = normalizedKey(key);
    switch (keychain_.findItem(itemFor(account))) {
    case KeychainStatus::success: return true;
    case KeychainStatus::itemNotFound: {
        const std::optional<foundation::Bytes> sealed = userDefaults_.dataValue(legacyKeyFor(account));
        return sealed && sealed->size() >= crypto::kSealedBoxMinimumSize;
    }
    default: return false;
    }
}

bool SecureCredentialStore::write(std::span<const uint8_t> data, std::string_view key,
                                  platform::KeychainInteraction interaction) const
{
    return writeNormalized(data, normalizedKey(key), interaction);
}

bool SecureCredentialStore::writeNormalized(std::span<const uint8_t> data, const std::string& account,
                                            platform::KeychainInteraction interaction) const
{
    const platform::GenericPasswordItem item = itemFor(account);
    KeychainStatus status = keychain_.addItem(item, data, interaction);
    if (status == KeychainStatus::duplicateItem) {
        // Replacing the secret may ask the user to unlock the item.
        if (interaction == platform::KeychainInteraction::notAllowed) {
            return false;
        }
        status = keychain_.updateSecret(item, data);
    }
    if (status != KeychainStatus::success) {
        return false;
    }
    userDefaults_.remove(legacyKeyFor(account));
    return true;
}

void SecureCredentialStore::deleteValue(std::string_view key) const
{
    const std::string account = normalizedKey(key);
    keychain_.deleteItem(itemFor(account));
    userDefaults_.remove(legacyKeyFor(account));
}

platform::KeychainAvailability SecureCredentialStore::keychainAvailability() const { return keychain_.availability(); }

bool SecureCredentialStore::openKeychain() const
{
    return keychain_.openForService(std::string(service)) == KeychainStatus::success;
}

}  // namespace quillora
