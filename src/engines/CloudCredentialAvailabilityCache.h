#pragma once

#include <functional>
#include <map>

#include "core/CloudSuggestionProvider.h"
#include "foundation/WallTime.h"

namespace quillora {

// Whether an API key is stored for each hosted provider, as last asked, so that the key store
// is not read on every keystroke of the hybrid engine. An answer is fresh for `timeToLive`
// seconds after it was obtained; a stored false lasts exactly as long as a stored true.
struct CloudCredentialAvailabilityCache {
    struct Entry {
        bool value = false;
        foundation::WallTime checkedAt{};

        bool operator==(const Entry&) const = default;
    };

    double timeToLive = 2.0;
    std::map<CloudSuggestionProvider, Entry> entries{};

    // The fresh entry's value for `provider`; otherwise asks `provider`'s credential check
    // and stores its answer with `now` in place of any older entry.
    bool answer(CloudSuggestionProvider provider, foundation::WallTime now,
                const std::function<bool(CloudSuggestionProvider)>& ask);

    bool operator==(const CloudCredentialAvailabilityCache&) const = default;
};

// Whether at most `seconds` passed from `since` to `now`, compared on whole microseconds: a
// wall time of today's dates carries about a tenth of a microsecond of rounding, which must
// not turn a limit met exactly into one missed.
bool hasAtMostElapsed(foundation::WallTime since, foundation::WallTime now, double seconds);

}  // namespace quillora
