#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The web page that holds a focused field, when the field lies inside web content.
struct FocusedWebContext {
    // The known web application a domain belongs to; stored by its case name.
    enum class Surface {
        discord,
        gmail,
        googleDocs,
        notion,
        slack,
        passwordManager,
        unknown,
    };

    // The page's host, already normalized by normalizedWebDomain.
    std::string domain{};
    Surface surface = Surface::unknown;

    bool operator==(const FocusedWebContext&) const = default;

    // The known web application of a domain, tried in a fixed order (Gmail, Google Docs,
    // Discord, Slack, Notion, then the password managers); a subdomain classifies like its
    // host, and an absent or invalid domain is `unknown`.
    static Surface classifySurface(std::optional<std::string_view> domain);
};

template <>
inline constexpr std::array<FocusedWebContext::Surface, 7> allCases<FocusedWebContext::Surface>{
    FocusedWebContext::Surface::discord, FocusedWebContext::Surface::gmail, FocusedWebContext::Surface::googleDocs,
    FocusedWebContext::Surface::notion,  FocusedWebContext::Surface::slack, FocusedWebContext::Surface::passwordManager,
    FocusedWebContext::Surface::unknown,
};

constexpr std::string_view toRawValue(FocusedWebContext::Surface surface)
{
    switch (surface) {
    case FocusedWebContext::Surface::discord: return "discord";
    case FocusedWebContext::Surface::gmail: return "gmail";
    case FocusedWebContext::Surface::googleDocs: return "googleDocs";
    case FocusedWebContext::Surface::notion: return "notion";
    case FocusedWebContext::Surface::slack: return "slack";
    case FocusedWebContext::Surface::passwordManager: return "passwordManager";
    case FocusedWebContext::Surface::unknown: return "unknown";
    }
    return {};
}

// A host as a web domain: trimmed, lower-cased, every leading "www." removed. None for an
// absent or blank input and for one holding anything but a-z, 0-9, "." and "-"; a text of only
// "www." repetitions gives the empty domain, which matches no host.
std::optional<std::string> normalizedWebDomain(std::optional<std::string_view> host);

// True when both normalize to non-empty domains and the domain is the host or, unless
// subdomains are excluded, a subdomain of it ("docs.google.com" matches "google.com";
// "notgoogle.com" does not).
bool domainMatchesHost(std::optional<std::string_view> domain, std::string_view host, bool includingSubdomains = true);

// True when the domain matches one of the hosts as domainMatchesHost says.
bool domainMatchesAnyHost(std::optional<std::string_view> domain, std::span<const std::string_view> hosts,
                          bool includingSubdomains = true);

}  // namespace quillora
