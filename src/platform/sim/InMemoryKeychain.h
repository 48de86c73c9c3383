#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Keychain.h"

namespace quillora::platform {

// A keychain held in memory, for the tests and the simulated desktop. Each operation can be
// scripted to fail: it then returns the scripted status and changes nothing. It can also be
// locked, or be missing (no default keychain to add to): a read or an add without interaction
// then gives interactionNotAllowed, and one with interaction, like openForService, counts a
// prompt that the user answers by unlocking (or creating) it, or, once told to, declines.
class InMemoryKeychain final : public Keychain {
public:
    enum class Operation { add, copy, update, remove, find };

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

    // From now on `operation` returns `status` (none: works again).
    void setFailure(Operation operation, std::optional<KeychainStatus> status);

    void setLocked(bool locked);
    // No default keychain: nothing can be added until it is made (items already there stay).
    void setMissing(bool missing);
    // Whether the user declines the prompts to unlock it from now on.
    void setPromptsDeclined(bool declined);
    // How many times the user was asked to unlock it.
    int promptCount() const;

    // The stored secret, looked at directly, for checks in tests.
    std::optional<foundation::Bytes> storedSecret(const GenericPasswordItem& item) const;

private:
    using Key = std::pair<std::string, std::string>;
    static Key keyOf(const GenericPasswordItem& item) { return {item.service, item.account}; }
    std::optional<KeychainStatus> scriptedFailure(Operation operation) const;
    // With the mutex held: false when locked and the user may not be asked.
    bool unlock(KeychainInteraction interaction);
    // With the mutex held: false when missing or locked and the user may not be asked.
    bool prepareToAdd(KeychainInteraction interaction);
    // With the mutex held: the user is asked; true when they agreed.
    bool ask();

    mutable std::mutex mutex_;
    std::map<Key, foundation::Bytes> items_;
    std::map<Operation, KeychainStatus> failures_;
    bool locked_ = false;
    bool missing_ = false;
    bool promptsDeclined_ = false;
    int promptCount_ = 0;
};

}  // namespace quillora::platform
