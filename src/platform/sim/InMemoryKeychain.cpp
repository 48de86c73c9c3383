#include "platform/sim/InMemoryKeychain.h"

namespace quillora::platform {

std::optional<KeychainStatus> InMemoryKeychain::scriptedFailure(Operation operation) const
{
    const auto found = failures_.find(operation);
    return found == failures_.end() ? std::nullopt : std::optional(found->second);
}

bool InMemoryKeychain::unlock(KeychainInteraction interaction)
{
    if (!locked_) {
        return true;
    }
    if (interaction == KeychainInteraction::notAllowed) {
        return false;
    }
    ++promptCount_;
    locked_ = promptsDeclined_;
    return !locked_;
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
    if (!unlock(interaction)) {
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
