#include "prompting/PrecedingContextWindow.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// The start of a window that begins at `start`, moved back over spaces and tabs to the start
// of the text or of its line when nothing else stands between.
size_t lineStartIndex(std::string_view value, size_t start)
{
    size_t index = start;
    while (index > 0 && (value[index - 1] == ' ' || value[index - 1] == '\t')) {
        --index;
    }
    if (index == 0) {
        return 0;
    }
    const auto before = text::lastScalar(value.substr(0, index));
    return before && text::isLineBreak(*before) ? index : start;
}

// The text from the first of its last `words` words on, or the text itself when it has no
// more words than that.
std::string_view keepingLastWords(std::string_view value, int64_t words)
{
    if (words < 1) {
        return value;
    }
    const auto ranges = wordRanges(value);
    if (ranges.size() <= static_cast<size_t>(words)) {
        return value;
    }
    return value.substr(lineStartIndex(value, ranges[ranges.size() - static_cast<size_t>(words)].begin));
}

}  // namespace

std::vector<text::ByteRange> wordRanges(std::string_view value)
{
    std::vector<text::ByteRange> ranges;
    size_t offset = 0;
    std::optional<size_t> wordStart;
    for (const std::string_view character : text::characters(value)) {
        if (text::isWhitespaceCharacter(character)) {
            if (wordStart) {
                ranges.push_back({*wordStart, offset});
                wordStart.reset();
            }
        } else if (!wordStart) {
            wordStart = offset;
        }
        offset += character.size();
    }
    if (wordStart) {
        ranges.push_back({*wordStart, offset});
    }
    return ranges;
}

std::string precedingContextWindow(std::string_view value, const SuggestionConfiguration& configuration)
{
    // Cutting characters from the start never adds words, so the word limit holds afterwards.
    return text::suffix(keepingLastWords(value, configuration.maxPrefixWords),
                        static_cast<size_t>(std::max<int64_t>(configuration.maxPrefixCharacters, 0)));
}

}  // namespace quillora
