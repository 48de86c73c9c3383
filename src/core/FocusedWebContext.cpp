#include "core/FocusedWebContext.h"

#include <algorithm>

#include "core/KnownWebDomains.h"
#include "foundation/Text.h"
#include "text/HostNameCharacters.h"

namespace quillora {

namespace text = foundation::text;

namespace {

struct SurfaceHosts {
    FocusedWebContext::Surface surface;
    std::span<const std::string_view> hosts;
};

// The known web applications, in the order they are tried.
constexpr SurfaceHosts kSurfaceHosts[] = {
    {FocusedWebContext::Surface::gmail, knownWebDomains::gmail},
    {FocusedWebContext::Surface::googleDocs, knownWebDomains::googleDocs},
    {FocusedWebContext::Surface::discord, knownWebDomains::discord},
    {FocusedWebContext::Surface::slack, knownWebDomains::slack},
    {FocusedWebContext::Surface::notion, knownWebDomains::notion},
    {FocusedWebContext::Surface::passwordManager, knownWebDomains::passwordManagers},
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

bool domainMatchesHost(std::optional<std::string_view> domain, std::string_view host, bool includingSubdomains)
{
    const auto normalizedDomain = normalizedWebDomain(domain);
    const auto normalizedHost = normalizedWebDomain(host);
    if (!normalizedDomain || !normalizedHost || normalizedDomain->empty() || normalizedHost->empty()) {
        return false;
    }
    return *normalizedDomain == *normalizedHost ||
           (includingSubdomains && normalizedDomain->ends_with("." + *normalizedHost));
}

bool domainMatchesAnyHost(std::optional<std::string_view> domain, std::span<const std::string_view> hosts,
                          bool includingSubdomains)
{
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](std::string_view host) { return domainMatchesHost(domain, host, includingSubdomains); });
}

FocusedWebContext::Surface FocusedWebContext::classifySurface(std::optional<std::string_view> domain)
{
    for (const SurfaceHosts& entry : kSurfaceHosts) {
        if (domainMatchesAnyHost(domain, entry.hosts)) {
            return entry.surface;
        }
    }
    return Surface::unknown;
}

}  // namespace quillora
