#pragma once

#include "platform/HTTPHeaderField.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

// What an HTTP server answered: its status code and header fields, in the order received.
struct HTTPURLResponse {
    int statusCode = 0;
    HTTPHeaderFields headerFields;

    std::optional<std::string> value(std::string_view field) const { return headerValue(headerFields, field); }

    bool operator==(const HTTPURLResponse&) const = default;
};

// The response of a transfer: the URL that answered, and for an HTTP response its status and
// fields. A response without them is not an HTTP response (only a scripted sender makes one;
// the HTTP client speaks nothing else).
struct URLResponse {
    std::string url;
    std::optional<HTTPURLResponse> http;

    bool operator==(const URLResponse&) const = default;
};

}  // namespace quillora::platform
