#include "coordination/SuggestionPromotionCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Text.h"

namespace quillora {

namespace {

// A log probability that is not a number sorts last, so the order stays well defined.
double comparableProbability(double logProbability)
{
    return std::isnan(logProbability) ? -std::numeric_limits<double>::infinity() : logProbability;
}

bool acceptsPromotionCache(const FocusedInputContext& anchorContext)
{
    return anchorContext.selection.length == 0 && !anchorContext.isSecure;
}

}  // namespace

std::vector<SuggestionPromotionCache::Entry> SuggestionPromotionCache::inPromotionOrder(std::vector<Entry> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.sourceRank != b.sourceRank) {
            return a.sourceRank < b.sourceRank;
        }
        const double pa = comparableProbability(a.logProbability);
        const double pb = comparableProbability(b.logProbability);
        if (pa != pb) {
            return pa > pb;
        }
        // Canonically equivalent texts are equal; otherwise by scalar values.
        return foundation::text::toNFC(a.anchorText) < foundation::text::toNFC(b.anchorText);
    });
    return entries;
}

std::optional<SuggestionPromotionCache> SuggestionPromotionCache::fromBranches(
    const std::vector<SuggestionPromotionBranch>& branches, const FocusedInputContext& anchorContext)
{
    if (!acceptsPromotionCache(anchorContext)) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (const SuggestionPromotionBranch& branch : branches) {
        if (!branch.displayText.empty()) {
            entries.push_back({branch.displayText, branch.sourceRank, branch.logProbability});
        }
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return SuggestionPromotionCache{anchorContext, inPromotionOrder(std::move(entries)), kMinimumRemainingCharacters};
}

std::optional<SuggestionPromotionCache> SuggestionPromotionCache::fromSession(const ActiveSuggestionSession& session)
{
    if (session.inlineAssistSource || session.prefixReplacementCharacterCount != 0 ||
        !acceptsPromotionCache(session.baseContext)) {
        return std::nullopt;
    }
    return SuggestionPromotionCache{session.baseContext, {{session.fullText, 0, 0}}, kMinimumRemainingCharacters};
}

}  // namespace quillora
