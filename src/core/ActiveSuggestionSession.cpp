#include "core/ActiveSuggestionSession.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

int64_t characterCount(std::string_view value) { return static_cast<int64_t>(text::characterCount(value)); }

size_t nonNegative(int64_t count) { return static_cast<size_t>(std::max<int64_t>(count, 0)); }

}  // namespace

std::string ActiveSuggestionSession::remainingText() const
{
    return text::dropFirst(fullText, nonNegative(consumedCharacterCount));
}

bool ActiveSuggestionSession::isExhausted() const { return text::trim(remainingText()).empty(); }

ActiveSuggestionSession ActiveSuggestionSession::advanced(int64_t n) const
{
    return withConsumedCharacterCount(consumedCharacterCount + std::max<int64_t>(n, 0));
}

ActiveSuggestionSession ActiveSuggestionSession::withConsumedCharacterCount(int64_t n) const
{
    ActiveSuggestionSession copy = *this;
    copy.consumedCharacterCount = std::clamp<int64_t>(n, 0, characterCount(fullText));
    copy.prefixReplacementCharacterCount =
        std::clamp<int64_t>(prefixReplacementCharacterCount, 0, characterCount(baseContext.precedingText));
    return copy;
}

std::string ActiveSuggestionSession::expectedPrecedingText(std::string_view typed) const
{
    std::string expected = text::dropLast(baseContext.precedingText, nonNegative(prefixReplacementCharacterCount));
    expected += text::prefix(fullText, nonNegative(consumedCharacterCount));
    expected += typed;
    return expected;
}

}  // namespace quillora
