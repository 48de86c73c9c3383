#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "coordination/SuggestionPromotionCache.h"
#include "core/ActiveSuggestionSession.h"
#include "core/FocusedInputContext.h"
#include "core/RawValueEnum.h"

namespace quillora {

// The promotion caches of recent suggestions, as numbered snapshots (oldest first), and the
// answer whether a remembered completion can be shown again without a new generation:
// *append* when the user typed further from a snapshot's anchor along one of its completions,
// *rollback* when the user deleted back to or before the anchor (the deleted characters
// followed by a completion are offered again). Main thread only; never persisted.
class SuggestionReuseHistory {
public:
    // The most entries kept over all snapshots together, and the most taken from one cache.
    static constexpr int64_t maxEntries = 150;
    // Entries spared when trimming, once for the newest snapshot and once for the older
    // snapshots together.
    static constexpr int64_t minimumEntriesPerKind = 15;

    // Stored by the case name.
    enum class ReuseKind {
        append,
        rollback,
    };

    // Stored by the case name.
    enum class MissReason {
        empty,
        noTypedDelta,
        contextChanged,
        noMatch,
        matchingBranchesTooShort,
    };

    struct Reuse {
        ReuseKind kind = ReuseKind::append;
        uint64_t snapshotID = 0;
        // The live context the decision was made for.
        FocusedInputContext anchorContext{};
        // The text to show after the live caret.
        std::string anchorText{};
        // The same text.
        std::string remainingText{};
        int64_t sourceRank = 0;
        double logProbability = 0;
        // The snapshot's anchor context.
        FocusedInputContext generationBaseContext{};
        // The chosen entry's completion.
        std::string fullCompletionText{};
        // Characters typed past the snapshot's anchor; 0 for a rollback.
        int64_t typedCharacterCount = 0;

        bool operator==(const Reuse&) const = default;
    };

    struct Miss {
        ReuseKind kind = ReuseKind::append;
        MissReason reason = MissReason::empty;

        bool operator==(const Miss&) const = default;
    };

    struct Decision {
        std::variant<Reuse, Miss> value;

        const Reuse* reuse() const { return std::get_if<Reuse>(&value); }
        const Miss* miss() const { return std::get_if<Miss>(&value); }

        bool operator==(const Decision&) const = default;
    };

    // The session to adopt and the characters the user typed along the reused completion.
    struct Promotion {
        ActiveSuggestionSession session{};
        int64_t typedCharacterCount = 0;

        bool operator==(const Promotion&) const = default;

        // An append continues the snapshot's session with the typed characters consumed; a
        // rollback starts a new session at the live caret.
        static Promotion of(const Reuse& reuse);
    };

    struct Snapshot {
        uint64_t id = 0;
        SuggestionPromotionCache cache{};

        bool operator==(const Snapshot&) const = default;
    };

    // Stores the cache as the newest snapshot, replacing any snapshot of the same field and
    // text state, then trims the history to maxEntries. A cache without entries is ignored.
    void record(const SuggestionPromotionCache& cache);
    // Records the cache of a presented session (SuggestionPromotionCache::fromSession), if any.
    void recordSession(const ActiveSuggestionSession& session);

    // Whether a snapshot, newest first, can be reused for the live context: with `kind`, only
    // that kind; without, append and then rollback on each snapshot.
    Decision decision(const FocusedInputContext& liveContext, std::optional<ReuseKind> kind) const;
    // The promotion of decision(liveContext, none); none for a miss.
    std::optional<Promotion> promotion(const FocusedInputContext& liveContext) const;

    // Forgets every snapshot; identifiers keep counting.
    void removeAllSnapshots() { snapshots_.clear(); }

    const std::vector<Snapshot>& snapshots() const { return snapshots_; }
    uint64_t nextSnapshotID() const { return nextSnapshotID_; }

private:
    void trimToLimit();

    std::vector<Snapshot> snapshots_;
    uint64_t nextSnapshotID_ = 1;
};

constexpr std::string_view toRawValue(SuggestionReuseHistory::ReuseKind kind)
{
    switch (kind) {
    case SuggestionReuseHistory::ReuseKind::append: return "append";
    case SuggestionReuseHistory::ReuseKind::rollback: return "rollback";
    }
    return {};
}

constexpr std::string_view toRawValue(SuggestionReuseHistory::MissReason reason)
{
    switch (reason) {
    case SuggestionReuseHistory::MissReason::empty: return "empty";
    case SuggestionReuseHistory::MissReason::noTypedDelta: return "noTypedDelta";
    case SuggestionReuseHistory::MissReason::contextChanged: return "contextChanged";
    case SuggestionReuseHistory::MissReason::noMatch: return "noMatch";
    case SuggestionReuseHistory::MissReason::matchingBranchesTooShort: return "matchingBranchesTooShort";
    }
    return {};
}

template <>
inline constexpr std::array<SuggestionReuseHistory::ReuseKind, 2> allCases<SuggestionReuseHistory::ReuseKind>{
    SuggestionReuseHistory::ReuseKind::append,
    SuggestionReuseHistory::ReuseKind::rollback,
};

template <>
inline constexpr std::array<SuggestionReuseHistory::MissReason, 5> allCases<SuggestionReuseHistory::MissReason>{
    SuggestionReuseHistory::MissReason::empty,
    SuggestionReuseHistory::MissReason::noTypedDelta,
    SuggestionReuseHistory::MissReason::contextChanged,
    SuggestionReuseHistory::MissReason::noMatch,
    SuggestionReuseHistory::MissReason::matchingBranchesTooShort,
};

}  // namespace quillora
