#include "core/FocusedWebContext.h"

#include "foundation/Text.h"
#include "prompting/HostNameCharacters.h"

namespace quillora {

namespace text = foundation::text;

namespace {

struct SurfaceHost {
    FocusedWebContext::Surface surface;
    std::string_view host;
};

// The public web domains of the known web applications, in the order they are tried.
constexpr SurfaceHost kSurfaceHosts[] = {
    {FocusedWebContext::Surface::gmail, "mail.google.com"},
    {FocusedWebContext::Surface::googleDocs, "docs.google.com"},
    {FocusedWebContext::Surface::discord, "discord.com"},
    {FocusedWebContext::Surface::slack, "slack.com"},
    {FocusedWebContext::Surface::notion, "notion.so"},
    {FocusedWebContext::Surface::notion, "notion.com"},
    {FocusedWebContext::Surface::passwordManager, "1password.com"},
    {FocusedWebContext::Surface::passwordManager, "bitwarden.com"},
    {FocusedWebContext::Surface::passwordManager, "dashlane.com"},
    {FocusedWebContext::Surface::passwordManager, "keepersecurity.com"},
    {FocusedWebContext::Surface::passwordManager, "lastpass.com"},
};

}  // namespace

std::optional<std::string> normalizedWebDomain(std::optional<std::string_view> host)
{
    if (!host) {
        return std::nullopt;
    }
    std::string domain = text::lowercased(text::trim(*host));
    if (domain.empty()) {
        return std::nullopt;
    }
    constexpr std::string_view www = "www.";
    size_t leading = 0;
    while (std::string_view(domain).substr(leading).starts_with(www)) {
        leading += www.size();
    }
    domain.erase(0, leading);
    if (containsNonHostCharacters(domain)) {
        return std::nullopt;
    }
    return domain;
}

bool domainMatchesHost(std::optional<std::string_view> domain, std::string_view host)
{
    const auto normalizedDomain = normalizedWebDomain(domain);
    const auto normalizedHost = normalizedWebDomain(host);
    if (!normalizedDomain || !normalizedHost || normalizedDomain->empty() || normalizedHost->empty()) {
        return false;
    }
    return *normalizedDomain == *normalizedHost || normalizedDomain->ends_with("." + *normalizedHost);
}

FocusedWebContext::Surface FocusedWebContext::classifySurface(std::optional<std::string_view> domain)
{
    for (const SurfaceHost& entry : kSurfaceHosts) {
        if (domainMatchesHost(domain, entry.host)) {
            return entry.surface;
        }
    }
    return Surface::unknown;
}

}  // namespace quillora
