#include "support/RecordingUserDefaults.h"

namespace quillora::testing {

void RecordingUserDefaults::set(std::string_view key, platform::UserDefaultsValue value)
{
    std::lock_guard lock(mutex_);
    writes_.push_back({std::string(key), value});
    values_.set(key, std::move(value));
}

void RecordingUserDefaults::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    writes_.push_back({std::string(key), std::nullopt});
    values_.remove(key);
}

void RecordingUserDefaults::clearWrites()
{
    std::lock_guard lock(mutex_);
    writes_.clear();
}

std::vector<std::string> RecordingUserDefaults::writtenKeys() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const Write& write : writes_) {
        keys.push_back(write.key);
    }
    return keys;
}

}  // namespace quillora::testing
