#pragma once

#include <string_view>

namespace quillora {

// The public web domains (lower case, without "www.") of the web services whose pages the
// program treats specially. They are the one list of these domains: the surface
// classification of a focused page, the compatibility rules and the password-manager block
// all read them. A subdomain belongs to its service where the reader allows subdomains.
namespace knownWebDomains {

inline constexpr std::string_view google[] = {"google.com"};
inline constexpr std::string_view gmail[] = {"mail.google.com"};
inline constexpr std::string_view googleDocs[] = {"docs.google.com"};
inline constexpr std::string_view discord[] = {"discord.com"};
inline constexpr std::string_view slack[] = {"slack.com"};
// Pages are edited on notion.so; notion.com serves the same application.
inline constexpr std::string_view notion[] = {"notion.so", "notion.com"};
// 1Password, Bitwarden, Dashlane, Keeper Security and LastPass, in this order.
inline constexpr std::string_view passwordManagers[] = {
    "1password.com", "bitwarden.com", "dashlane.com", "keepersecurity.com", "lastpass.com",
};

}  // namespace knownWebDomains

}  // namespace quillora
