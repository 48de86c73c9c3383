#include "text/TextPredicates.h"

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

template <typename Predicate>
bool containsScalar(std::string_view value, Predicate predicate)
{
    size_t offset = 0;
    while (const auto decoded = text::scalarAt(value, offset)) {
        if (predicate(decoded->scalar)) {
            return true;
        }
        offset = decoded->next;
    }
    return false;
}

bool inRange(char32_t scalar, char32_t first, char32_t last) { return scalar >= first && scalar <= last; }

}  // namespace

bool containsASCIILetter(std::string_view value)
{
    return containsScalar(value, [](char32_t s) { return inRange(s, U'A', U'Z') || inRange(s, U'a', U'z'); });
}

bool containsArabicScalar(std::string_view value)
{
    return containsScalar(value, [](char32_t s) {
        return inRange(s, 0x0600, 0x06FF) || inRange(s, 0x0750, 0x077F) || inRange(s, 0x08A0, 0x08FF);
    });
}

bool containsHebrewScalar(std::string_view value)
{
    return containsScalar(value, [](char32_t s) { return inRange(s, 0x0590, 0x05FF); });
}

bool containsDevanagariScalar(std::string_view value)
{
    return containsScalar(value, [](char32_t s) { return inRange(s, 0x0900, 0x097F); });
}

bool containsAlphanumeric(std::string_view value) { return containsScalar(value, text::isAlphanumeric); }

bool containsNonTokenCharacter(std::string_view value)
{
    return containsScalar(
        value, [](char32_t s) { return !text::isAlphanumeric(s) && s != U'+' && s != U'-' && s != U':' && s != U'_'; });
}

bool containsNonPunctuationCharacter(std::string_view value)
{
    static const text::ScalarPredicate punctuation = text::scalarSet(U".,!?;:");
    return containsScalar(value, [](char32_t s) { return !punctuation(s); });
}

bool containsControlCharacter(std::string_view value) { return containsScalar(value, text::isControlOrFormat); }

std::string trimmingTrailingWhitespace(std::string_view value)
{
    const auto boundaries = text::characterBoundaries(value);
    size_t end = boundaries.size() - 1;
    while (end > 0 &&
           text::isWhitespaceCharacter(value.substr(boundaries[end - 1], boundaries[end] - boundaries[end - 1]))) {
        --end;
    }
    return std::string(value.substr(0, boundaries[end]));
}

}  // namespace quillora
