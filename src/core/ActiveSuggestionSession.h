#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "core/InlineAssistSuggestion.h"

namespace quillora {

// The suggestion on screen and how much of it has been consumed. Counts are user-perceived
// characters (grapheme clusters).
struct ActiveSuggestionSession {
    // The field and text state the suggestion was generated for.
    FocusedInputContext baseContext{};
    std::string fullText{};
    // Leading characters of fullText already accepted or typed; kept within
    // 0 ... character count of fullText by the operations below.
    int64_t consumedCharacterCount = 0;
    // The latency recorded when the session opened.
    double latency = 0;
    // Present when the session shows an inline assist.
    std::optional<InlineAssistSuggestion::Source> inlineAssistSource{};
    // Characters directly before the caret the suggestion still replaces; kept within
    // 0 ... character count of baseContext.precedingText.
    int64_t prefixReplacementCharacterCount = 0;

    bool operator==(const ActiveSuggestionSession&) const = default;

    // fullText without its consumed characters: what the overlay shows and accepting inserts.
    std::string remainingText() const;
    // The rest is empty once whitespace and newlines are trimmed.
    bool isExhausted() const;
    // A copy with n more characters consumed (a negative n counts as 0).
    ActiveSuggestionSession advanced(int64_t n) const;
    // A copy with n characters consumed.
    ActiveSuggestionSession withConsumedCharacterCount(int64_t n) const;
    // The text that should stand before the caret once the consumed part is in the field and
    // `typed` follows it: the base text without the characters the suggestion replaces, the
    // consumed part, then `typed`.
    std::string expectedPrecedingText(std::string_view typed) const;
};

}  // namespace quillora
