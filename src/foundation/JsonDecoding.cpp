#include "foundation/JsonDecoding.h"

#include <cmath>
#include <limits>

namespace quillora::foundation {

namespace {

[[noreturn]] void wrongType(std::string_view key, const Json& value, std::string_view expected)
{
    throw JsonDecodingError(std::string(key), "Key \"" + std::string(key) + "\" must be " + std::string(expected) +
                                                  ", not " + value.type_name() + ".");
}

// The value under a key, or nullptr when the key is absent.
const Json* member(const Json& object, std::string_view key)
{
    requireObjectValue(object);
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json& required(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    if (!value) {
        throw JsonDecodingError(std::string(key), "Key \"" + std::string(key) + "\" is missing.");
    }
    return *value;
}

// The value under a key, or nullptr when the key is absent or null.
const Json* optional(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

std::string asString(const Json& value, std::string_view key)
{
    if (!value.is_string()) {
        wrongType(key, value, "a string");
    }
    return value.get<std::string>();
}

int64_t asInt(const Json& value, std::string_view key)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<int64_t>();
    }
    if (value.is_number_unsigned()) {
        const uint64_t unsignedValue = value.get<uint64_t>();
        if (unsignedValue <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return static_cast<int64_t>(unsignedValue);
        }
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is the first double past the int64 range.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<int64_t>(number);
        }
    }
    wrongType(key, value, "an integer");
}

double asDouble(const Json& value, std::string_view key)
{
    if (!value.is_number()) {
        wrongType(key, value, "a number");
    }
    return value.get<double>();
}

bool asBool(const Json& value, std::string_view key)
{
    if (!value.is_boolean()) {
        wrongType(key, value, "true or false");
    }
    return value.get<bool>();
}

template <typename T>
std::optional<T> optionalAs(const Json& object, std::string_view key, T (*convert)(const Json&, std::string_view))
{
    const Json* value = optional(object, key);
    return value ? std::optional<T>(convert(*value, key)) : std::nullopt;
}

}  // namespace

Json parseJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw JsonDecodingError({}, std::string("Malformed JSON: ") + error.what());
    }
}

const Json& requireObjectValue(const Json& value, std::string_view what)
{
    if (!value.is_object()) {
        throw JsonDecodingError({},
                                "The " + std::string(what) + " must be a JSON object, not " + value.type_name() + ".");
    }
    return value;
}

JsonKeyState keyState(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    return !value ? JsonKeyState::absent : value->is_null() ? JsonKeyState::null : JsonKeyState::present;
}

std::string requireString(const Json& object, std::string_view key) { return asString(required(object, key), key); }

std::optional<std::string> optionalString(const Json& object, std::string_view key)
{
    return optionalAs<std::string>(object, key, asString);
}

int64_t requireInt(const Json& object, std::string_view key) { return asInt(required(object, key), key); }

std::optional<int64_t> optionalInt(const Json& object, std::string_view key)
{
    return optionalAs<int64_t>(object, key, asInt);
}

double requireDouble(const Json& object, std::string_view key) { return asDouble(required(object, key), key); }

std::optional<double> optionalDouble(const Json& object, std::string_view key)
{
    return optionalAs<double>(object, key, asDouble);
}

bool requireBool(const Json& object, std::string_view key) { return asBool(required(object, key), key); }

std::optional<bool> optionalBool(const Json& object, std::string_view key)
{
    return optionalAs<bool>(object, key, asBool);
}

const Json& requireArray(const Json& object, std::string_view key)
{
    const Json& value = required(object, key);
    if (!value.is_array()) {
        wrongType(key, value, "an array");
    }
    return value;
}

const Json& requireObject(const Json& object, std::string_view key)
{
    const Json& value = required(object, key);
    if (!value.is_object()) {
        wrongType(key, value, "an object");
    }
    return value;
}

std::vector<std::string> requireStringArray(const Json& object, std::string_view key)
{
    std::vector<std::string> strings;
    for (const Json& element : requireArray(object, key)) {
        if (!element.is_string()) {
            wrongType(key, element, "an array of strings");
        }
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::vector<int64_t> requireIntArray(const Json& object, std::string_view key)
{
    std::vector<int64_t> integers;
    for (const Json& element : requireArray(object, key)) {
        integers.push_back(asInt(element, key));
    }
    return integers;
}

std::map<std::string, int64_t> requireIntObject(const Json& object, std::string_view key)
{
    std::map<std::string, int64_t> integers;
    for (const auto& [name, element] : requireObject(object, key).items()) {
        integers.emplace(name, asInt(element, key));
    }
    return integers;
}

}  // namespace quillora::foundation
