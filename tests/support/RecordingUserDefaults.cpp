#include "support/RecordingUserDefaults.h"

namespace quillora::testing {

void RecordingUserDefaults::set(std::string_view key, platform::UserDefaultsValue value)
{
    writes_.push_back({std::string(key), value});
    values_.set(key, std::move(value));
}

void RecordingUserDefaults::remove(std::string_view key)
{
    writes_.push_back({std::string(key), std::nullopt});
    values_.remove(key);
}

std::vector<std::string> RecordingUserDefaults::writtenKeys() const
{
    std::vector<std::string> keys;
    for (const Write& write : writes_) {
        keys.push_back(write.key);
    }
    return keys;
}

}  // namespace quillora::testing
