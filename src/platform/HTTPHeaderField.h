#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// One header field of an HTTP request or response, as written on the wire.
struct HTTPHeaderField {
    std::string name;
    std::string value;

    bool operator==(const HTTPHeaderField&) const = default;
};

using HTTPHeaderFields = std::vector<HTTPHeaderField>;

// Whether two field names are the same name: HTTP compares them without regard to ASCII case.
bool isSameHeaderName(std::string_view a, std::string_view b);

// The value of the first field named `name`; none when no field has that name.
std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view name);

}  // namespace quillora::platform
