#pragma once

// Strict reading of JSON objects: a required key that is missing, or any value of another
// JSON type, is an error naming the key; nothing is ever defaulted. Optional readers give
// none for an absent key and for a null value, and still reject a value of another type.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillora::foundation {

using Json = nlohmann::json;

class JsonDecodingError : public std::runtime_error {
public:
    // `key` is empty for an error about the document or value as a whole.
    JsonDecodingError(std::string key, const std::string& message) : std::runtime_error(message), key_(std::move(key))
    {
    }
    const std::string& key() const { return key_; }
    std::string message() const { return what(); }

private:
    std::string key_;
};

// Parses a JSON text; throws JsonDecodingError for malformed or non-UTF-8 input.
Json parseJson(std::string_view text);

// Throws unless the value is a JSON object (`what` names it in the message).
const Json& requireObjectValue(const Json& value, std::string_view what = "value");

// How a key appears in an object.
enum class JsonKeyState { absent, null, present };
JsonKeyState keyState(const Json& object, std::string_view key);

// The readers take an object (throwing when it is not one) and a key.
std::string requireString(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);

// Integers: JSON integers, and numbers with no fractional part, within the int64 range.
int64_t requireInt(const Json& object, std::string_view key);
std::optional<int64_t> optionalInt(const Json& object, std::string_view key);

// Any JSON number.
double requireDouble(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);

// Only true and false (not 0, 1 or strings).
bool requireBool(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);

const Json& requireArray(const Json& object, std::string_view key);
const Json& requireObject(const Json& object, std::string_view key);
std::vector<std::string> requireStringArray(const Json& object, std::string_view key);
// An array or an object whose every element is an integer (as requireInt reads one).
std::vector<int64_t> requireIntArray(const Json& object, std::string_view key);
std::map<std::string, int64_t> requireIntObject(const Json& object, std::string_view key);

}  // namespace quillora::foundation
