#pragma once

#include <mutex>

#include "platform/UserDefaults.h"

namespace quillora::platform {

// A user-defaults domain held in memory only: the tests' and the simulated desktop's.
class InMemoryUserDefaults final : public UserDefaults {
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(UserDefaultsDictionary values) : values_(std::move(values)) {}

    std::optional<UserDefaultsValue> value(std::string_view key) const override;
    void set(std::string_view key, UserDefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;

    // Every key with its value.
    UserDefaultsDictionary values() const;

private:
    mutable std::mutex mutex_;
    UserDefaultsDictionary values_;
};

}  // namespace quillora::platform
