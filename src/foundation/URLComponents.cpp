#include "foundation/URLComponents.h"

#include <algorithm>
#include <charconv>

namespace quillora::foundation {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isScheme(std::string_view text)
{
    return !text.empty() && isAsciiLetter(text.front()) && std::ranges::all_of(text, [](char c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view url)
{
    if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    URLComponents components;
    if (const size_t hash = url.find('#'); hash != std::string_view::npos) {
        components.fragment = std::string(url.substr(hash + 1));
        url = url.substr(0, hash);
    }
    if (const size_t mark = url.find('?'); mark != std::string_view::npos) {
        components.query = std::string(url.substr(mark + 1));
        url = url.substr(0, mark);
    }
    if (const size_t colon = url.find(':');
        colon != std::string_view::npos && url.substr(0, colon).find('/') == std::string_view::npos) {
        if (!isScheme(url.substr(0, colon))) {
            return std::nullopt;
        }
        components.scheme = std::string(url.substr(0, colon));
        url = url.substr(colon + 1);
    }
    if (url.starts_with("//")) {
        url.remove_prefix(2);
        const size_t slash = url.find('/');
        std::string_view authority = url.substr(0, slash);
        url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            const size_t colon = userInfo.find(':');
            components.user = std::string(userInfo.substr(0, colon));
            if (colon != std::string_view::npos) {
                components.password = std::string(userInfo.substr(colon + 1));
            }
            authority = authority.substr(at + 1);
        }
        const size_t hostEnd = authority.starts_with('[') ? authority.find(']') : authority.find(':');
        if (authority.starts_with('[') && hostEnd == std::string_view::npos) {
            return std::nullopt;
        }
        const size_t portColon = authority.starts_with('[') ? hostEnd + 1 : hostEnd;
        components.host = std::string(authority.substr(0, portColon));
        if (portColon < authority.size()) {
            if (authority[portColon] != ':') {
                return std::nullopt;
            }
            const std::string_view portText = authority.substr(portColon + 1);
            int port = 0;
            const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (!portText.empty() &&
                (error != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535)) {
                return std::nullopt;
            }
            if (!portText.empty()) {
                components.port = port;
            }
        }
    }
    components.path = std::string(url);
    return components;
}

std::string URLComponents::string() const
{
    std::string text;
    if (scheme) {
        text += *scheme + ":";
    }
    if (host) {
        text += "//";
        if (user) {
            text += *user;
            if (password) {
                text += ":" + *password;
            }
            text += "@";
        }
        text += *host;
        if (port) {
            text += ":" + std::to_string(*port);
        }
    }
    text += path;
    if (query) {
        text += "?" + *query;
    }
    if (fragment) {
        text += "#" + *fragment;
    }
    return text;
}

std::optional<std::string> urlHost(std::string_view url)
{
    const std::optional<URLComponents> components = URLComponents::parse(url);
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return std::nullopt;
    }
    const std::string& host = *components->host;
    return host.starts_with('[') ? host.substr(1, host.size() - 2) : host;
}

std::string percentEncodedPathSegment(std::string_view text)
{
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            kept.find(character) != std::string_view::npos) {
            encoded.push_back(character);
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string fileURL(std::string_view absolutePath)
{
    std::string url = "file://";
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = absolutePath.find('/', start);
        url += percentEncodedPathSegment(absolutePath.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        url += '/';
        start = slash + 1;
    }
    return url;
}

}  // namespace quillora::foundation
