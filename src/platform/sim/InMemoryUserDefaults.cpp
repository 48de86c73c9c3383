#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora::platform {

std::optional<UserDefaultsValue> InMemoryUserDefaults::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemoryUserDefaults::set(std::string_view key, UserDefaultsValue value)
{
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
}

void InMemoryUserDefaults::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    if (const auto found = values_.find(key); found != values_.end()) {
        values_.erase(found);
    }
}

std::vector<std::string> InMemoryUserDefaults::keys() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) {
        keys.push_back(entry.first);
    }
    return keys;
}

UserDefaultsDictionary InMemoryUserDefaults::values() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace quillora::platform
