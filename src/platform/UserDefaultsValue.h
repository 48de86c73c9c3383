#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/Bytes.h"

namespace quillora::platform {

class UserDefaultsValue;
using UserDefaultsArray = std::vector<UserDefaultsValue>;
using UserDefaultsDictionary = std::map<std::string, UserDefaultsValue, std::less<>>;

// One value of the user-defaults domain: a Boolean, a signed 64-bit integer, a double, a
// UTF-8 string, data, or an array or dictionary of such values. The type is part of the
// value: the integer 1, the double 1.0 and true are three different values, and a typed
// read of another type finds nothing.
class UserDefaultsValue {
public:
    enum class Type { boolean, integer, real, string, data, array, dictionary };
    using Storage =
        std::variant<bool, int64_t, double, std::string, foundation::Bytes, UserDefaultsArray, UserDefaultsDictionary>;

    UserDefaultsValue(bool value) : storage_(value) {}
    // Any integer type. Unsigned values above the int64 range wrap, as there is no wider type.
    template <std::integral T>
    requires(!std::same_as<T, bool>) UserDefaultsValue(T value) : storage_(static_cast<int64_t>(value)) {}
    UserDefaultsValue(double value) : storage_(value) {}
    UserDefaultsValue(std::string value) : storage_(std::move(value)) {}
    UserDefaultsValue(std::string_view value) : storage_(std::string(value)) {}
    UserDefaultsValue(const char* value) : storage_(std::string(value)) {}
    UserDefaultsValue(foundation::Bytes value) : storage_(std::move(value)) {}
    UserDefaultsValue(UserDefaultsArray value) : storage_(std::move(value)) {}
    UserDefaultsValue(UserDefaultsDictionary value) : storage_(std::move(value)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }
    const Storage& storage() const { return storage_; }

    // Typed reads: none for a value of another type. doubleValue also takes an integer,
    // since both are numbers; stringArrayValue is none unless every element is a string.
    std::optional<bool> boolValue() const;
    std::optional<int64_t> integerValue() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> stringValue() const;
    // The value as a settings string accessor reads one: a string as it is, a number as its
    // decimal text (a double in its shortest exact form, "4.5"), a Boolean as "1" or "0";
    // none for data, arrays and dictionaries.
    std::optional<std::string> stringAccessorValue() const;
    std::optional<foundation::Bytes> dataValue() const;
    std::optional<UserDefaultsArray> arrayValue() const;
    std::optional<std::vector<std::string>> stringArrayValue() const;
    std::optional<UserDefaultsDictionary> dictionaryValue() const;

    bool operator==(const UserDefaultsValue&) const = default;

private:
    Storage storage_;
};

}  // namespace quillora::platform
