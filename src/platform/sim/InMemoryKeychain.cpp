#include "platform/sim/InMemoryKeychain.h"

namespace quillora::platform {

std::optional<KeychainStatus> InMemoryKeychain::scriptedFailure(Operation operation) const
{
    const auto found = failures_.find(operation);
    return found == failures_.end() ? std::nullopt : std::optional(found->second);
}

bool InMemoryKeychain::ask()
{
    ++promptCount_;
    return !promptsDeclined_;
}

bool InMemoryKeychain::unlock(KeychainInteraction interaction)
{
    if (!locked_) {
        return true;
    }
    if (interaction == KeychainInteraction::notAllowed || !ask()) {
        return false;
    }
    locked_ = false;
    return true;
}

bool InMemoryKeychain::prepareToAdd(KeychainInteraction interaction)
{
    if (!missing_) {
        return unlock(interaction);
    }
    if (interaction == KeychainInteraction::notAllowed || !ask()) {
        return false;
    }
    // Made by the user with a password they just chose: unlocked.
    missing_ = false;
    locked_ = false;
    return true;
}

KeychainStatus InMemoryKeychain::addItem(const GenericPasswordItem& item, std::span<const uint8_t> secret,
                                         KeychainInteraction interaction)
{
    std::lock_guard lock(mutex_);
    if (const auto failure = scriptedFailure(Operation::add)) {
        return *failure;
    }
    if (items_.contains(keyOf(item))) {
        return KeychainStatus::duplicateItem;
    }
    if (!prepareToAdd(interaction)) {
        return KeychainStatus::interactionNotAllowed;
    }
    const bool added = items_.try_emplace(keyOf(item), secret.begin(), secret.end()).second;
    return added ? KeychainStatus::success : KeychainStatus::duplicateItem;
}

KeychainCopyResult InMemoryKeychain::copySecret(const GenericPasswordItem& item, KeychainInteraction interaction)
{
    std::lock_guard lock(mutex_);
    if (const auto failure = scriptedFailure(Operation::copy)) {
        return {*failure, {}};
    }
    const auto found = items_.find(keyOf(item));
    if (found == items_.end()) {
        return {KeychainStatus::itemNotFound, {}};
    }
    if (!unlock(interaction)) {
        return {KeychainStatus::interactionNotAllowed, {}};
    }
    return {KeychainStatus::success, found->second};
}

KeychainStatus InMemoryKeychain::updateSecret(const GenericPasswordItem& item, std::span<const uint8_t> secret)
{
    std::lock_guard lock(mutex_);
    if (const auto failure = scriptedFailure(Operation::update)) {
        return *failure;
    }
    const auto found = items_.find(keyOf(item));
    if (found == items_.end()) {
        return KeychainStatus::itemNotFound;
    }
    found->second.assign(secret.begin(), secret.end());
    return KeychainStatus::success;
}

KeychainStatus InMemoryKeychain::deleteItem(const GenericPasswordItem& item)
{
    std::lock_guard lock(mutex_);
    if (const auto failure = scriptedFailure(Operation::remove)) {
        return *failure;
    }
    return items_.erase(keyOf(item)) > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

KeychainStatus InMemoryKeychain::findItem(const GenericPasswordItem& item)
{
    std::lock_guard lock(mutex_);
    if (const auto failure = scriptedFailure(Operation::find)) {
        return *failure;
    }
    return items_.contains(keyOf(item)) ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

KeychainAvailability InMemoryKeychain::availability()
{
    std::lock_guard lock(mutex_);
    if (missing_) {
        return KeychainAvailability::missing;
    }
    return locked_ ? KeychainAvailability::locked : KeychainAvailability::available;
}

KeychainStatus InMemoryKeychain::openForService(const std::string& /*service*/)
{
    std::lock_guard lock(mutex_);
    return prepareToAdd(KeychainInteraction::allowed) ? KeychainStatus::success : KeychainStatus::interactionNotAllowed;
}

void InMemoryKeychain::setFailure(Operation operation, std::optional<KeychainStatus> status)
{
    std::lock_guard lock(mutex_);
    if (status) {
        failures_.insert_or_assign(operation, *status);
    } else {
        failures_.erase(operation);
    }
}

void InMemoryKeychain::setLocked(bool locked)
{
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void InMemoryKeychain::setMissing(bool missing)
{
    std::lock_guard lock(mutex_);
    missing_ = missing;
}

void InMemoryKeychain::setPromptsDeclined(bool declined)
{
    std::lock_guard lock(mutex_);
    promptsDeclined_ = declined;
}

int InMemoryKeychain::promptCount() const
{
    std::lock_guard lock(mutex_);
    return promptCount_;
}

std::optional<foundation::Bytes> InMemoryKeychain::storedSecret(const GenericPasswordItem& item) const
{
    std::lock_guard lock(mutex_);
    const auto found = items_.find(keyOf(item));
    return found == items_.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace quillora::platform
