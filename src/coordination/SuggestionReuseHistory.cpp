#include "coordination/SuggestionReuseHistory.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

using Entry = SuggestionPromotionCache::Entry;

int64_t characterCount(std::string_view value) { return static_cast<int64_t>(text::characterCount(value)); }

bool sameFieldAndText(const FocusedInputContext& a, const FocusedInputContext& b)
{
    return a.processIdentifier == b.processIdentifier && a.focusChangeSequence == b.focusChangeSequence &&
           text::canonicallyEqual(a.precedingText, b.precedingText) &&
           text::canonicallyEqual(a.trailingText, b.trailingText);
}

// A snapshot can serve the live context only in the same field, with the same text after the
// caret and nothing selected on either side.
bool canServe(const FocusedInputContext& anchor, const FocusedInputContext& live)
{
    return anchor.processIdentifier == live.processIdentifier &&
           anchor.focusChangeSequence == live.focusChangeSequence &&
           text::canonicallyEqual(anchor.trailingText, live.trailingText) && anchor.selection.length == 0 &&
           live.selection.length == 0;
}

}  // namespace

SuggestionReuseHistory::Promotion SuggestionReuseHistory::Promotion::of(const Reuse& reuse)
{
    ActiveSuggestionSession session;
    if (reuse.kind == ReuseKind::append) {
        session.baseContext = reuse.generationBaseContext;
        session.fullText = reuse.fullCompletionText;
        session.consumedCharacterCount =
            std::clamp<int64_t>(reuse.typedCharacterCount, 0, characterCount(reuse.fullCompletionText));
        return {std::move(session), reuse.typedCharacterCount};
    }
    session.baseContext = reuse.anchorContext;
    session.fullText = reuse.remainingText;
    return {std::move(session), 0};
}

void SuggestionReuseHistory::record(const SuggestionPromotionCache& cache)
{
    if (cache.entries.empty()) {
        return;
    }
    const size_t keptCount = std::min(cache.entries.size(), static_cast<size_t>(maxEntries));
    SuggestionPromotionCache kept{
        cache.anchorContext,
        SuggestionPromotionCache::inPromotionOrder(
            {cache.entries.begin(), cache.entries.begin() + static_cast<std::ptrdiff_t>(keptCount)}),
        std::max<int64_t>(cache.minimumRemainingCharacters, 1),
    };
    std::erase_if(snapshots_, [&kept](const Snapshot& snapshot) {
        return sameFieldAndText(snapshot.cache.anchorContext, kept.anchorContext);
    });
    snapshots_.push_back({nextSnapshotID_++, std::move(kept)});
    trimToLimit();
}

void SuggestionReuseHistory::recordSession(const ActiveSuggestionSession& session)
{
    if (const auto cache = SuggestionPromotionCache::fromSession(session)) {
        record(*cache);
    }
}

void SuggestionReuseHistory::trimToLimit()
{
    const auto totalEntries = [this] {
        int64_t total = 0;
        for (const Snapshot& snapshot : snapshots_) {
            total += static_cast<int64_t>(snapshot.cache.entries.size());
        }
        return total;
    };
    for (int64_t total = totalEntries(); total > maxEntries; total = totalEntries()) {
        const int64_t excess = total - maxEntries;
        const int64_t olderCount = total - static_cast<int64_t>(snapshots_.back().cache.entries.size());
        // The first pass spares minimumEntriesPerKind of the newest snapshot and of the older
        // ones together; the second spares nothing. The newest snapshot always has entries, so
        // the second pass always removes some.
        for (const int64_t spared : {minimumEntriesPerKind, int64_t{0}}) {
            const auto trimmed = [&] {
                for (size_t index = 0; index < snapshots_.size(); ++index) {
                    std::vector<Entry>& entries = snapshots_[index].cache.entries;
                    const auto count = static_cast<int64_t>(entries.size());
                    if (count == 0) {
                        continue;
                    }
                    const bool newest = index + 1 == snapshots_.size();
                    const int64_t room = (newest ? count : std::max<int64_t>(olderCount, 0)) - spared;
                    if (room > 0) {
                        entries.resize(static_cast<size_t>(count - std::min({count, excess, room})));
                        return true;
                    }
                }
                return false;
            }();
            if (trimmed) {
                break;
            }
        }
        std::erase_if(snapshots_, [](const Snapshot& snapshot) { return snapshot.cache.entries.empty(); });
    }
}

SuggestionReuseHistory::Decision SuggestionReuseHistory::decision(const FocusedInputContext& liveContext,
                                                                  std::optional<ReuseKind> kind) const
{
    const ReuseKind reportedKind = kind.value_or(ReuseKind::append);
    if (snapshots_.empty()) {
        return {Miss{reportedKind, MissReason::empty}};
    }
    std::vector<ReuseKind> kinds;
    if (kind) {
        kinds = {*kind};
    } else {
        kinds = {ReuseKind::append, ReuseKind::rollback};
    }
    bool tooShort = false;
    bool noTypedDelta = false;
    bool contextMatched = false;
    const std::string& livePreceding = liveContext.precedingText;

    for (auto snapshot = snapshots_.rbegin(); snapshot != snapshots_.rend(); ++snapshot) {
        const SuggestionPromotionCache& cache = snapshot->cache;
        const FocusedInputContext& anchor = cache.anchorContext;
        if (!canServe(anchor, liveContext)) {
            continue;
        }
        const auto reuse = [&](ReuseKind reuseKind, const Entry& entry, std::string shown, int64_t typedCount) {
            return Decision{Reuse{reuseKind, snapshot->id, liveContext, shown, shown, entry.sourceRank,
                                  entry.logProbability, anchor, entry.anchorText, typedCount}};
        };
        for (const ReuseKind tried : kinds) {
            if (tried == ReuseKind::append) {
                if (!text::hasPrefix(livePreceding, anchor.precedingText)) {
                    continue;
                }
                const std::string typed = text::dropFirst(livePreceding, text::characterCount(anchor.precedingText));
                if (typed.empty()) {
                    noTypedDelta = true;
                    continue;
                }
                const size_t typedCount = text::characterCount(typed);
                for (const Entry& entry : cache.entries) {
                    if (!text::hasPrefix(entry.anchorText, typed)) {
                        continue;
                    }
                    std::string rest = text::dropFirst(entry.anchorText, typedCount);
                    if (characterCount(rest) >= cache.minimumRemainingCharacters) {
                        return reuse(tried, entry, std::move(rest), static_cast<int64_t>(typedCount));
                    }
                    tooShort = true;
                }
            } else {
                if (!text::hasPrefix(anchor.precedingText, livePreceding)) {
                    continue;
                }
                const std::string deleted = text::dropFirst(anchor.precedingText, text::characterCount(livePreceding));
                for (const Entry& entry : cache.entries) {
                    std::string candidate = deleted + entry.anchorText;
                    if (characterCount(candidate) >= cache.minimumRemainingCharacters) {
                        return reuse(tried, entry, std::move(candidate), 0);
                    }
                }
                tooShort = true;
            }
        }
        contextMatched = true;
    }

    MissReason reason = MissReason::contextChanged;
    if (tooShort) {
        reason = MissReason::matchingBranchesTooShort;
    } else if (noTypedDelta) {
        reason = MissReason::noTypedDelta;
    } else if (contextMatched) {
        reason = MissReason::noMatch;
    }
    return {Miss{reportedKind, reason}};
}

std::optional<SuggestionReuseHistory::Promotion> SuggestionReuseHistory::promotion(
    const FocusedInputContext& liveContext) const
{
    const Decision found = decision(liveContext, std::nullopt);
    if (const Reuse* reuse = found.reuse()) {
        return Promotion::of(*reuse);
    }
    return std::nullopt;
}

}  // namespace quillora
