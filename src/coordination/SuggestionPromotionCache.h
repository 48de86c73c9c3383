#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ActiveSuggestionSession.h"
#include "core/FocusedInputContext.h"
#include "core/SuggestionPromotionBranch.h"

namespace quillora {

// The completions known, at one moment in one field, to continue the text before the caret:
// the alternative branches an engine returned, or the shown suggestion itself. The reuse
// history promotes one of them when the user later types along it or deletes back towards
// its anchor.
struct SuggestionPromotionCache {
    // The fewest characters a promoted completion must still offer, in every cache the
    // program makes.
    static constexpr int64_t kMinimumRemainingCharacters = 3;

    struct Entry {
        // The completion, starting right at the anchor's caret.
        std::string anchorText{};
        // The engine's rank of the branch; 0 for the shown suggestion.
        int64_t sourceRank = 0;
        // 0 for the shown suggestion.
        double logProbability = 0;

        bool operator==(const Entry&) const = default;
    };

    FocusedInputContext anchorContext{};
    // In promotion order.
    std::vector<Entry> entries{};
    int64_t minimumRemainingCharacters = kMinimumRemainingCharacters;

    bool operator==(const SuggestionPromotionCache&) const = default;

    // Sorted stably by rank ascending, then log probability descending, then text ascending.
    static std::vector<Entry> inPromotionOrder(std::vector<Entry> entries);

    // The cache of a result's branches with a non-empty display text; none when no branch is
    // left or when the context has selected text or is secure.
    static std::optional<SuggestionPromotionCache> fromBranches(const std::vector<SuggestionPromotionBranch>& branches,
                                                                const FocusedInputContext& anchorContext);

    // The cache of a presented session: its full text as the one entry, anchored at its base
    // context; none for an inline assist, a session that replaces a prefix, and a base
    // context with selected text or a secure field.
    static std::optional<SuggestionPromotionCache> fromSession(const ActiveSuggestionSession& session);
};

}  // namespace quillora
