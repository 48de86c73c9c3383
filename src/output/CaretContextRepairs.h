#pragma once

// The passes that fit a cleaned model text to the text around the caret, and the final
// verdict on whether it may be shown. The output sanitizer calls them in a fixed order; each
// is a pure function that returns its input unchanged when its conditions do not hold, and
// none fails. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/SuggestionRequest.h"
#include "core/SuggestionSuppressionReason.h"

namespace quillora {

// With the caret inside a word ("wor|ld"), the part of the model's first word that is missing
// between the word's two halves (possibly empty); none when the caret is not inside a word or
// the model's word does not span both halves. The rest of the model text is dropped.
std::optional<std::string> wordInfixAcrossCaret(std::string_view text, std::string_view precedingText,
                                                std::string_view trailingText);

// The text cut before the words that the text after the caret already says: a run of its
// first words found inside the text, or an overlap of the text's end with its start; a
// closing character that the text after the caret opens with is not doubled either.
std::string removingTrailingTextRepeat(std::string_view text, std::string_view trailingText);

// The text without its first words when they repeat the last words before the caret (up to
// 15); empty when the text is nothing but such a repeat.
std::string removingPrecedingTextRepeat(std::string_view text, std::string_view precedingText);

// "the the" and "The the" become one word; repeated until nothing changes, at most 4 passes.
std::string collapsingDuplicatedWords(std::string_view text);

// The text without a leading ".", ",", "!", "?", ";" or ":" that the text before the caret
// already ends with.
std::string removingDoubledPunctuation(std::string_view text, std::string_view precedingText);

// One blank in front of a text that would otherwise glue its first letter or number to the
// one before the caret.
std::string restoringWordSpace(std::string_view text, std::string_view precedingText);

// At most clamp(maxPredictionTokens + 2, 4, 24) words.
std::string cappingWordCount(std::string_view text, const SuggestionRequest& request);

// No leading whitespace after a blank or tab typed before the caret.
std::string trimmingLeadingSpaceAfterSpace(std::string_view text, std::string_view precedingText);

// No trailing whitespace before a blank after the caret, or where nothing but line breaks
// follows the caret.
std::string trimmingTrailingSpaceBeforeSpace(std::string_view text, std::string_view trailingText);

// Display columns: marks count 0, East Asian wide characters and emoji 2, others 1.
int64_t suggestionDisplayWidth(std::string_view text);

// Under the automatic language preference and outside code and prompt modes: true when the
// text runs in the other direction than the end of the text before the caret.
bool scriptDirectionMismatches(std::string_view text, const SuggestionRequest& request);

// True when the text and the text after the caret, lower-cased and reduced to letters and
// numbers, begin one with the other, or the text contains the start of the text after the
// caret (both at least 8 characters long).
bool repeatsTrailingText(std::string_view text, std::string_view trailingText);

// True when the text holds U+FFFD or a control or format character. Line breaks and tabs
// count, except in a request that allows multi-line suggestions.
bool containsUnsafeInlineScalar(std::string_view text, bool allowsLineBreaks = false);

// The reason the cleaned text may not be shown, or none.
std::optional<SuggestionSuppressionReason> finalSuppressionReason(std::string_view text,
                                                                  const SuggestionRequest& request);

}  // namespace quillora
