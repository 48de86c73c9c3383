#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Bytes.h"
#include "platform/UserDefaultsValue.h"

namespace quillora::platform {

// A user-defaults domain: the application's typed key-value settings. A write replaces
// whatever the key held, whatever its type, and is seen by every later read at once; a
// persistent domain stores it in the background, without making the writer wait for a disk,
// and flush() waits until it is stored. Implementations may be used from any thread; the
// application writes from the main thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The value stored under a key, of whatever type; none when the key holds nothing.
    virtual std::optional<UserDefaultsValue> value(std::string_view key) const = 0;
    virtual void set(std::string_view key, UserDefaultsValue value) = 0;
    // Removing a key that holds nothing does nothing.
    virtual void remove(std::string_view key) = 0;
    // Every key that holds a value, in ascending byte order.
    virtual std::vector<std::string> keys() const = 0;

    // Stores every change made so far and waits until it is; true when all of them are stored
    // (a domain held in memory only has nothing to store). The application calls it when it
    // quits.
    virtual bool flush() { return true; }

    bool contains(std::string_view key) const { return value(key).has_value(); }

    // Typed reads, with the rules of UserDefaultsValue: none when the key holds nothing or a
    // value of another type (a string where a Boolean is asked for, an integer where a string
    // is); a double read also takes an integer.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    // Also takes a number or a Boolean, as their text (UserDefaultsValue::stringAccessorValue).
    std::optional<std::string> stringAccessorValue(std::string_view key) const;
    std::optional<foundation::Bytes> dataValue(std::string_view key) const;
    std::optional<UserDefaultsArray> arrayValue(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const;
    std::optional<UserDefaultsDictionary> dictionaryValue(std::string_view key) const;
};

}  // namespace quillora::platform
