#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SuggestionContextMode.h"
#include "core/SuggestionLanguagePreference.h"

namespace quillora {

// A value that is there and not empty.
inline bool isPresent(const std::optional<std::string>& value) { return value && !value->empty(); }

// The lines joined with "\n" (no line break after the last).
std::string joinedLines(const std::vector<std::string>& lines);

// The application name a prompt may show: "Focused editor" where the field's compatibility
// policy omits the environment, else the application's own name.
std::string promptApplicationName(std::string_view applicationName, bool omitsEnvironmentContext);

// "Context mode: " + the mode's display name + ". " + its prompt instruction.
std::string contextModePromptLine(SuggestionContextMode mode);

// The preference's language instruction, followed by " For English text, prefer " + the
// English variant of the user's current locale + " spelling conventions." where English is
// expected: the preference is english, or automatic with no detected language or one whose
// code begins with "en" in any case. Without an English variant (another language, no
// region) the instruction stands alone.
std::string languageInstructionPromptLine(SuggestionLanguagePreference preference,
                                          const std::optional<std::string>& detectedLanguageCode);

// "Detected writing language hint: " + the code + ". Match it when the surrounding text
// agrees." for the automatic preference with a detected code that is not empty; none otherwise.
std::optional<std::string> detectedLanguageHintPromptLine(SuggestionLanguagePreference preference,
                                                          const std::optional<std::string>& detectedLanguageCode);

// True when the text contains one of the end-of-turn markers that chat-tuned models write
// when they consider their answer finished: "<|im_end|>", "<|endoftext|>",
// "<|end_of_text|>", "<|end|>", "<end_of_turn>" or "<|eot_id|>" (exact, case-sensitive).
bool containsEndOfTurnMarker(std::string_view text);

// True when the text ends in a capitalised word in the middle of a sentence, as in
// "He said, Anna". The last word is what follows the last whitespace character (line breaks
// included); it must have at least 2 characters, all letters, begin with an upper-case one
// and not be all upper-case (acronyms are not names). Before it, past any whitespace, there
// must be a character other than ".", "!" and "?". False for a text ending in whitespace and
// for a word that opens the text.
bool endsWithMidSentenceCapitalizedWord(std::string_view text);

// Whether one character (a grapheme cluster) is an upper-case letter: a letter by the
// Alphabetic property of its first scalar that equals its upper-cased form and differs from
// its lower-cased form. Letters without case are not upper-case.
bool isUppercaseLetterCharacter(std::string_view character);

}  // namespace quillora
