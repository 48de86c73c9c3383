#include "platform/UserDefaults.h"

namespace quillora::platform {

namespace {

template <typename T>
std::optional<T> typedValue(const UserDefaults& defaults, std::string_view key,
                            std::optional<T> (UserDefaultsValue::*read)() const)
{
    const std::optional<UserDefaultsValue> stored = defaults.value(key);
    return stored ? ((*stored).*read)() : std::nullopt;
}

}  // namespace

std::optional<bool> UserDefaults::boolValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::boolValue);
}

std::optional<int64_t> UserDefaults::integerValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::integerValue);
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::doubleValue);
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::stringValue);
}

std::optional<std::string> UserDefaults::stringAccessorValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::stringAccessorValue);
}

std::optional<foundation::Bytes> UserDefaults::dataValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::dataValue);
}

std::optional<UserDefaultsArray> UserDefaults::arrayValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::arrayValue);
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::stringArrayValue);
}

std::optional<UserDefaultsDictionary> UserDefaults::dictionaryValue(std::string_view key) const
{
    return typedValue(*this, key, &UserDefaultsValue::dictionaryValue);
}

}  // namespace quillora::platform
