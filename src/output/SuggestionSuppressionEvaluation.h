#pragma once

// Whether a cleaned local suggestion may be shown in the focused field, and small services
// used around the suggestion pipeline: the field as it will be after an insertion, the
// per-application disable test and the local confidence floors.

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "core/SuggestionRequest.h"
#include "core/SuggestionSuppressionReason.h"
#include "core/SynchronousWordRecognizing.h"
#include "foundation/Geometry.h"

namespace quillora {

// The mean log-probability a local suggestion must reach at the end of a line and with
// text after the caret. Negative infinity switches the test off.
inline constexpr double localConfidenceFloor = -std::numeric_limits<double>::infinity();
inline constexpr double localMidLineConfidenceFloor = localConfidenceFloor;

// The reason the candidate may not be shown in the request's field, or none: the field's
// compatibility policy first, then unsafe or junk text, the required prefix of local
// generation, a repeat of the text after the caret, and, with a recognizer outside the
// code-like modes, a word at the caret closed or left open as a misspelling. Runs on the main
// thread, where the recognizer answers.
std::optional<SuggestionSuppressionReason> suppressionReason(std::string_view candidate,
                                                             const SuggestionRequest& request,
                                                             const SynchronousWordRecognizing* recognizer);

// True when the candidate holds a run of 4 or more equal punctuation or symbol characters
// (emoji aside); a run that opens the candidate is excused when the text before the caret
// ends with the same character, as when the user is typing a row of dots.
bool containsJunkCharacterRun(std::string_view candidate, std::string_view precedingText);

// True when the candidate agrees with the required prefix (UTF-8 bytes; none required when
// empty): one begins the other byte-wise, or, while a word is being typed at the caret, the
// candidate reads as the continuation after the prefix.
bool satisfiesRequiredPrefix(std::string_view candidate, std::span<const uint8_t> prefixBytes,
                             const SuggestionRequest& request);

// The candidate without the required prefix and the whitespace after it, when it begins with it.
std::string strippingRequiredPrefix(std::string_view candidate, std::span<const uint8_t> prefixBytes);

// The field as it will be once `precedingText` stands before the caret: the caret at its end,
// the given caret rectangle (else the old one), no known font size; all else unchanged.
FocusedInputContext optimisticFocusContext(const FocusedInputContext& current, std::string_view precedingText,
                                           std::optional<foundation::Rect> caretRect = std::nullopt);

// True when the identifier is disabled: listed as disabled, or, unless listed as enabled,
// covered by a disabled entry ending in ".*" ("com.example.*" covers "com.example.notes" but
// not "com.example"). Exact, case-sensitive comparisons.
bool isBundleIdentifierDisabled(std::string_view bundleIdentifier, const std::set<std::string>& disabled,
                                const std::set<std::string>& enabled);

}  // namespace quillora
