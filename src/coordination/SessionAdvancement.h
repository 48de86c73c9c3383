#pragma once

// Keeps a shown suggestion in step with its field: whether a stored session still applies
// to the live field and how far the field has moved into it, the chunks the accept keys
// take, and the advance by text the user typed along the suggestion. Lengths count
// user-perceived characters; equality and prefix tests use canonical equivalence. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/ActiveSuggestionSession.h"
#include "core/FocusedInputContext.h"
#include "core/ShortcutType.h"

namespace quillora {

// An advance found by reconciliation, for the coordinator's diagnostics.
struct SuggestionSessionAdvancement {
    // "session-exhausted" when the advanced session is exhausted, else "session-reconciled".
    std::string stage{};
    std::string message{};
    std::string actionSummary{};
    std::string exhaustionStage{};
    std::string exhaustionMessage{};

    // The advancement for `newlyConsumed` more characters, in its exhausted variant when the
    // advanced session is exhausted.
    static SuggestionSessionAdvancement forNewlyConsumed(int64_t newlyConsumed, bool exhausted);

    bool operator==(const SuggestionSessionAdvancement&) const = default;
};

struct ActiveSuggestionReconciliation {
    // The suggestion still applies: the session to keep, how far it advanced, if at all, and
    // the pending insertion count from now on.
    struct Valid {
        ActiveSuggestionSession session{};
        std::optional<SuggestionSessionAdvancement> advancement{};
        std::optional<int64_t> pendingInsertionConsumedCount{};

        bool operator==(const Valid&) const = default;
    };
    // The suggestion no longer applies; the reason is an "Overlay hidden because ..." sentence.
    struct Invalid {
        std::string reason{};

        bool operator==(const Invalid&) const = default;
    };

    std::variant<Valid, Invalid> value;

    const Valid* valid() const { return std::get_if<Valid>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }

    bool operator==(const ActiveSuggestionReconciliation&) const = default;
};

// Compares the stored session with the live field. While `pendingInsertionConsumedCount`
// equals the session's consumed count (an accepted chunk was handed to the inserter and may
// not show yet), a field that has not caught up keeps the session unchanged.
ActiveSuggestionReconciliation reconcileActiveSuggestion(const ActiveSuggestionSession& session,
                                                         const FocusedInputContext& liveContext,
                                                         std::optional<int64_t> pendingInsertionConsumedCount);

// The session advanced by `typed` when that is exactly the next part of its unconsumed text,
// contains no control character (so a tab or line break never advances) and the session
// replaces no prefix; none otherwise.
std::optional<ActiveSuggestionSession> advanceSessionByTypedText(std::string_view typed,
                                                                 const ActiveSuggestionSession& session);

// The next chunk an accept shortcut takes: the word or phrase chunk of the unconsumed text,
// or all of it without trailing whitespace; a replacing suggestion (an inline assist) with
// nothing consumed yet is taken whole by every shortcut. Empty when nothing remains.
std::string acceptanceChunk(const ActiveSuggestionSession& session, ShortcutType shortcut);

// The word chunk of an unconsumed text: its leading whitespace and first word (in scripts
// written without spaces, the first word of the word segmentation with the punctuation after
// it); empty when that is only whitespace.
std::string wordChunk(std::string_view text);
// The phrase chunk: the leading whitespace and up to three whitespace-separated words, ended
// right after ".", "!", "?", ";" or ":" inside a word, or before a line break between words.
std::string phraseChunk(std::string_view text);

// True when some character's first scalar belongs to a script written without spaces
// between words (CJK ideographs, radicals and punctuation, kana, Thai).
bool containsNoSpaceScriptScalar(std::string_view text);
// The leading whitespace and the following run of non-whitespace characters.
std::string whitespaceDelimitedFirstWord(std::string_view text);
// The text up to the end of its first segmented word, extended over the whitespace,
// punctuation and symbols that follow it before the next word.
std::string enumeratedFirstWord(std::string_view text);

}  // namespace quillora
