#pragma once

// The window of the text before the caret that prompts and language detection see: its last
// words, at most a number of characters. Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "core/SuggestionConfiguration.h"
#include "foundation/Utf8.h"

namespace quillora {

// The byte ranges of the text's maximal runs of characters without the whitespace property
// (line breaks are whitespace), in order.
std::vector<foundation::text::ByteRange> wordRanges(std::string_view text);

// The text cut to its last maxPrefixWords words (when that is at least 1), then to its last
// maxPrefixCharacters characters. A cut in
// front of a word moves back over the spaces and tabs before it when only they separate it
// from a line break or the start, so that indented code keeps its indentation.
std::string precedingContextWindow(std::string_view text, const SuggestionConfiguration& configuration);

}  // namespace quillora
