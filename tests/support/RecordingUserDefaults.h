#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora::testing {

// An in-memory user-defaults domain that records every write in order, for tests that check
// what a service stores, in which order, and that it stores nothing. Writes may come from a
// store's background writing thread; read the record once the store has flushed.
class RecordingUserDefaults final : public platform::UserDefaults {
public:
    // One write: the key and the value set, or none for a removal.
    struct Write {
        std::string key;
        std::optional<platform::UserDefaultsValue> value;

        bool operator==(const Write&) const = default;
    };

    RecordingUserDefaults() = default;
    explicit RecordingUserDefaults(platform::UserDefaultsDictionary values) : values_(std::move(values)) {}

    std::optional<platform::UserDefaultsValue> value(std::string_view key) const override { return values_.value(key); }
    void set(std::string_view key, platform::UserDefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override { return values_.keys(); }

    const std::vector<Write>& writes() const { return writes_; }
    // The keys written or removed, in order.
    std::vector<std::string> writtenKeys() const;
    void clearWrites();

private:
    platform::InMemoryUserDefaults values_;
    mutable std::mutex mutex_;
    std::vector<Write> writes_;
};

}  // namespace quillora::testing
