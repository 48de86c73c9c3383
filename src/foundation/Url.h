#pragma once

// The parts of URL strings that the program reads, after RFC 3986.

#include <optional>
#include <string>
#include <string_view>

namespace quillora::foundation {

// The host of an absolute URL with an authority ("https://user@Example.com:8080/x" gives
// "Example.com", an IPv6 address without its brackets); none for a text that is not such a
// URL (no scheme, no "//", whitespace or control characters) or whose host is empty
// ("about:blank", "file:///tmp").
std::optional<std::string> urlHost(std::string_view url);

}  // namespace quillora::foundation
