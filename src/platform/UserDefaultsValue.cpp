#include "platform/UserDefaultsValue.h"

#include <array>
#include <charconv>

namespace quillora::platform {

namespace {

template <typename T>
std::optional<T> alternative(const UserDefaultsValue::Storage& storage)
{
    if (const T* value = std::get_if<T>(&storage)) {
        return *value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> UserDefaultsValue::boolValue() const { return alternative<bool>(storage_); }

std::optional<int64_t> UserDefaultsValue::integerValue() const { return alternative<int64_t>(storage_); }

std::optional<double> UserDefaultsValue::doubleValue() const
{
    if (const int64_t* integer = std::get_if<int64_t>(&storage_)) {
        return static_cast<double>(*integer);
    }
    return alternative<double>(storage_);
}

std::optional<std::string> UserDefaultsValue::stringValue() const { return alternative<std::string>(storage_); }

std::optional<std::string> UserDefaultsValue::stringAccessorValue() const
{
    if (const bool* flag = std::get_if<bool>(&storage_)) {
        return *flag ? "1" : "0";
    }
    if (const int64_t* integer = std::get_if<int64_t>(&storage_)) {
        return std::to_string(*integer);
    }
    if (const double* real = std::get_if<double>(&storage_)) {
        std::array<char, 32> digits{};
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), *real);
        return std::string(digits.data(), written.ptr);
    }
    return stringValue();
}

std::optional<foundation::Bytes> UserDefaultsValue::dataValue() const
{
    return alternative<foundation::Bytes>(storage_);
}

std::optional<UserDefaultsArray> UserDefaultsValue::arrayValue() const
{
    return alternative<UserDefaultsArray>(storage_);
}

std::optional<std::vector<std::string>> UserDefaultsValue::stringArrayValue() const
{
    const auto* array = std::get_if<UserDefaultsArray>(&storage_);
    if (array == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> strings;
    strings.reserve(array->size());
    for (const UserDefaultsValue& element : *array) {
        const auto* string = std::get_if<std::string>(&element.storage_);
        if (string == nullptr) {
            return std::nullopt;
        }
        strings.push_back(*string);
    }
    return strings;
}

std::optional<UserDefaultsDictionary> UserDefaultsValue::dictionaryValue() const
{
    return alternative<UserDefaultsDictionary>(storage_);
}

}  // namespace quillora::platform
