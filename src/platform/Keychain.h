#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "foundation/Bytes.h"

namespace quillora::platform {

// The outcome of a keychain operation.
enum class KeychainStatus {
    success,
    itemNotFound,
    duplicateItem,  // an add found the item already there
    interactionNotAllowed,  // the item is locked away and could not be unlocked now
    failure,  // anything else: no keychain service, a refused request, ...
};

// A generic-password item is named by its service and its account.
struct GenericPasswordItem {
    std::string service;
    std::string account;

    bool operator==(const GenericPasswordItem&) const = default;
};

// Whether an operation may ask the user to unlock the keychain (or to create it). Asking blocks
// the caller until the user answers, so the main thread never allows it; and a prompt takes the
// keyboard, so only an operation the user started in the application's own window allows it,
// never one made while they type in another application.
enum class KeychainInteraction { allowed, notAllowed };

// Whether new items can be stored and read without asking the user.
enum class KeychainAvailability {
    available,
    locked,  // the keychain that takes new items is locked
    missing,  // there is no keychain for new items (no default keyring)
    unreachable,  // no keychain service answers
};

struct KeychainCopyResult {
    KeychainStatus status = KeychainStatus::failure;
    foundation::Bytes secret;  // the item's secret when status is success, otherwise empty
};

// The user's keychain of generic-password items: small secrets kept by the system, unlocked
// with the user's session, never written to a file of ours. Operations block until the
// keychain answers. An operation made without interaction never shows the user anything,
// whatever state the keychain is in.
class Keychain {
public:
    virtual ~Keychain() = default;

    // Creates the item with the secret; duplicateItem, changing nothing, when it exists.
    // Without interaction a locked keychain gives interactionNotAllowed.
    virtual KeychainStatus addItem(const GenericPasswordItem& item, std::span<const uint8_t> secret,
                                   KeychainInteraction interaction) = 0;
    KeychainStatus addItem(const GenericPasswordItem& item, std::span<const uint8_t> secret)
    {
        return addItem(item, secret, KeychainInteraction::allowed);
    }
    // The item's secret; reading may ask the user to unlock the keychain when interaction is
    // allowed, and gives interactionNotAllowed for a locked item otherwise.
    virtual KeychainCopyResult copySecret(const GenericPasswordItem& item, KeychainInteraction interaction) = 0;
    KeychainCopyResult copySecret(const GenericPasswordItem& item)
    {
        return copySecret(item, KeychainInteraction::allowed);
    }
    // Replaces the secret of an existing item; itemNotFound when there is none. May ask the
    // user to unlock it.
    virtual KeychainStatus updateSecret(const GenericPasswordItem& item, std::span<const uint8_t> secret) = 0;
    // Deletes the item; itemNotFound when there is none.
    virtual KeychainStatus deleteItem(const GenericPasswordItem& item) = 0;
    // Whether the item exists (success or itemNotFound), also while it is locked. Never reads
    // the secret and never asks the user anything.
    virtual KeychainStatus findItem(const GenericPasswordItem& item) = 0;

    // The state of the keychain that takes new items; never asks the user anything.
    virtual KeychainAvailability availability() = 0;
    // Asks the user to unlock the keychain that takes new items, or to create it when there is
    // none, and to unlock the locked items of `service`. Blocks until they answer: never on the
    // main thread, and only when the user chose to. success when items can be stored and read
    // without asking afterwards; interactionNotAllowed when the user declined.
    virtual KeychainStatus openForService(const std::string& service) = 0;
};

}  // namespace quillora::platform
