#pragma once

// Decides what kind of token a vocabulary entry is: its profile flags, display width, type
// code and text. Every function is pure and may run on any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "foundation/Regex.h"
#include "profile/TokenProfileClassification.h"
#include "profile/TokenizerProbe.h"

namespace quillora::TokenClassifier {

TokenProfileClassification classify(const TokenizerProbe& probe);

// The chat-template markers, compiled once on first use and shared by all threads. A pattern
// that did not compile is left out.
const std::vector<foundation::Regex>& chatMarkerPatterns();

// A text with its leading space and newline markers ("Ġ", "▁" and "Ċ") removed.
struct StrippedSpaceMarkers {
    std::string_view core;  // the text after the markers
    bool leadingSpace = false;  // a "Ġ" or "▁" was removed
    bool leadingNewline = false;  // a "Ċ" was removed
    bool firstIsWhitespace = false;  // the core's first scalar is White_Space
};
StrippedSpaceMarkers stripSpaceMarkers(std::string_view text);

// A non-empty text in which a chat-marker pattern finds a match.
bool isChatMarker(std::string_view text);
// Any scalar of the text ends a sentence (".", "?", "…", "。", closing quotes ...).
bool containsSentenceEnd(std::string_view text);
// Any scalar of the text has both Emoji and Emoji_Presentation.
bool containsEmojiPresentation(std::string_view text);
std::optional<char32_t> firstNonWhitespaceScalar(std::string_view text);

}  // namespace quillora::TokenClassifier
