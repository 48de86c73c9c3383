#include "engines/CloudCredentialAvailabilityCache.h"

#include <cmath>

namespace quillora {

bool CloudCredentialAvailabilityCache::answer(CloudSuggestionProvider provider, foundation::WallTime now,
                                              const std::function<bool(CloudSuggestionProvider)>& ask)
{
    if (const auto found = entries.find(provider);
        found != entries.end() && hasAtMostElapsed(found->second.checkedAt, now, timeToLive)) {
        return found->second.value;
    }
    const bool value = ask(provider);
    entries[provider] = Entry{.value = value, .checkedAt = now};
    return value;
}

bool hasAtMostElapsed(foundation::WallTime since, foundation::WallTime now, double seconds)
{
    return std::llround(now.timeIntervalSince(since) * 1e6) <= std::llround(seconds * 1e6);
}

}  // namespace quillora
