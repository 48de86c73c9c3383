#include "platform/HTTPHeaderField.h"

#include <algorithm>

namespace quillora::platform {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isSameHeaderName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view name)
{
    const auto found = std::ranges::find_if(
        fields, [name](const HTTPHeaderField& field) { return isSameHeaderName(field.name, name); });
    if (found == fields.end()) {
        return std::nullopt;
    }
    return found->value;
}

}  // namespace quillora::platform
