#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora::foundation {

// The parts of a URL as RFC 3986 writes them, without resolving against a base URL and without
// decoding percent escapes: "scheme://user:password@host:port/path?query#fragment". Changing a
// part and reading string() gives the URL with the other parts as they were.
struct URLComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Present when the URL has an authority ("//..."), possibly empty ("file:///x"); an IPv6
    // address keeps its brackets.
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // None for text that is not a URL: spaces or control characters, a malformed scheme or port.
    static std::optional<URLComponents> parse(std::string_view url);
    std::string string() const;

    bool operator==(const URLComponents&) const = default;
};

// The host of an absolute URL with an authority ("https://user@Example.com:8080/x" gives
// "Example.com", an IPv6 address without its brackets); none for a text that is not such a
// URL (no scheme, no "//", whitespace or control characters) or whose host is empty
// ("about:blank", "file:///tmp").
std::optional<std::string> urlHost(std::string_view url);

// The text as one path segment: every byte but the unreserved characters, the sub-delimiters,
// ":" and "@" percent-escaped, so that a "/", "?", "#" or "%" in it stays part of the segment.
std::string percentEncodedPathSegment(std::string_view text);

// The "file://" URL of an absolute path, each of its segments percent-encoded as above
// ("/opt/My App/Quillora" gives "file:///opt/My%20App/Quillora").
std::string fileURL(std::string_view absolutePath);

}  // namespace quillora::foundation
