#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "coordination/ContextBuffer.h"
#include "coordination/SessionAdvancement.h"
#include "coordination/SuggestionReuseHistory.h"
#include "core/ActiveSuggestionSession.h"
#include "core/FocusedInputContext.h"
#include "core/FocusedInputSnapshot.h"
#include "core/OverlayState.h"
#include "core/ShortcutType.h"
#include "core/SuggestionPromotionBranch.h"

namespace quillora {

struct SuggestionAcceptancePreparation {
    // The accept key may insert `acceptedChunk`, cut from `session` for `liveContext`.
    struct Ready {
        FocusedInputContext liveContext{};
        ActiveSuggestionSession session{};
        std::string acceptedChunk{};

        bool operator==(const Ready&) const = default;
    };
    // The accept key goes to the application; the reason says why.
    using Invalid = ActiveSuggestionReconciliation::Invalid;

    std::variant<Ready, Invalid> value;

    const Ready* ready() const { return std::get_if<Ready>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }

    bool operator==(const SuggestionAcceptancePreparation&) const = default;
};

struct SuggestionAcceptedChunkProgress {
    // Text remains: the advanced session, now the active one.
    struct Advanced {
        ActiveSuggestionSession session{};
        uint64_t generation = 0;

        bool operator==(const Advanced&) const = default;
    };
    // The chunk used the suggestion up; no session and no pending insertion remain.
    struct Exhausted {
        uint64_t generation = 0;

        bool operator==(const Exhausted&) const = default;
    };

    std::variant<Advanced, Exhausted> value;

    const Advanced* advanced() const { return std::get_if<Advanced>(&value); }
    const Exhausted* exhausted() const { return std::get_if<Exhausted>(&value); }

    bool operator==(const SuggestionAcceptedChunkProgress&) const = default;
};

struct SuggestionStoredSessionReconciliation {
    struct Valid {
        FocusedInputContext liveContext{};
        ActiveSuggestionSession session{};
        std::optional<SuggestionSessionAdvancement> advancement{};

        bool operator==(const Valid&) const = default;
    };
    // The reason is an "Overlay hidden because ..." sentence.
    using Invalid = ActiveSuggestionReconciliation::Invalid;

    std::variant<Valid, Invalid> value;

    const Valid* valid() const { return std::get_if<Valid>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }

    bool operator==(const SuggestionStoredSessionReconciliation&) const = default;
};

// The coordinator's store of everything that ties a shown suggestion to its field, and the
// decisions about an existing suggestion: what an accept key accepts, how the session moves
// on after an accepted chunk, whether the stored session still agrees with a new snapshot,
// and whether a recent suggestion can be brought back. The coordinator also reads and writes
// the fields directly. Main thread only.
class SuggestionInteractionState {
public:
    ContextBuffer contextBuffer;
    SuggestionReuseHistory reuseHistory;
    // The suggestion being shown or accepted.
    std::optional<ActiveSuggestionSession> activeSession;
    // The session's consumed count right after an accepted chunk was handed to the inserter;
    // none when no insertion is waiting to show up in the field.
    std::optional<int64_t> pendingInsertionConsumedCount;

    // Whether an accept key for `shortcut` may accept, and which chunk. The visible ghost
    // text must match the session; with the overlay hidden, acceptance continues from the
    // stored session only while an earlier chunk's insertion is pending in the same field. A
    // visible suggestion is first reconciled with the field (and the reconciled session and
    // pending count adopted). Making the live context may advance the context buffer.
    SuggestionAcceptancePreparation prepareAcceptance(const FocusedInputSnapshot& snapshot,
                                                      const OverlayState& overlayState, ShortcutType shortcut);

    // After the inserter reported success for `chunk`, cut from `session` for `context`.
    SuggestionAcceptedChunkProgress advanceAfterAcceptedChunk(std::string_view chunk,
                                                              const FocusedInputContext& context,
                                                              const ActiveSuggestionSession& session);

    // Checks the active session against a new snapshot and adopts the reconciled session and
    // pending count when it still applies; on invalid, nothing changes (the caller drops the
    // session). None, without touching the context buffer, when no session is active.
    std::optional<SuggestionStoredSessionReconciliation> reconcileStoredSession(const FocusedInputSnapshot& snapshot);

    // A recent suggestion that matches the live field, adopted as the active session; none
    // while a session is active. Right after a deletion a rollback is preferred to an append.
    std::optional<SuggestionReuseHistory::Promotion> promoteReusableSuggestion(const FocusedInputContext& liveContext,
                                                                               bool afterDeletion);

    // Records a result's promotion branches for `context` (see SuggestionPromotionCache::fromBranches).
    void recordReuseSnapshot(const std::vector<SuggestionPromotionBranch>& branches,
                             const FocusedInputContext& context);
};

}  // namespace quillora
