#include "text/SharedTextPredicates.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "platform/Locale.h"
#include "text/TextHygiene.h"

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

namespace quillora {

namespace text = foundation::text;

namespace {

bool looksLikeAssistantPreamble(std::string_view value)
{
    static const foundation::Regex preamble(
        std::string(R"((?i)^\s*(?:sure|of course|certainly|here(?:'s| is)|as an ai|)") +
        R"(i can help|the continuation|suggestion|completion|response)\b)");
    return preamble.hasMatch(value);
}

bool isWhitespaceNewlineOrPunctuation(char32_t scalar)
{
    return text::isWhitespaceOrNewline(scalar) || text::isPunctuation(scalar);
}

std::string normalizedForRefinementComparison(std::string_view value)
{
    static const foundation::Regex whitespaceRun(R"(\s+)");
    return text::lowercased(whitespaceRun.replaceAll(text::trim(value, isWhitespaceNewlineOrPunctuation), " "));
}

bool hasRepeatedAdjacentWord(std::string_view value)
{
    std::vector<std::string> words;
    for (const std::string& word : text::splitOnWhitespaceAndNewlines(value)) {
        std::string bare = text::lowercased(text::trim(word, text::isPunctuation));
        if (!bare.empty()) {
            words.push_back(std::move(bare));
        }
    }
    return std::adjacent_find(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
               return text::canonicallyEqual(a, b);
           }) != words.end();
}

bool firstWordsMatch(std::string_view a, std::string_view b, std::string_view locale)
{
    const std::vector<std::string> wordsOfA = text::splitOnWhitespaceAndNewlines(a, 1);
    const std::vector<std::string> wordsOfB = text::splitOnWhitespaceAndNewlines(b, 1);
    return !wordsOfA.empty() && !wordsOfB.empty() &&
           text::localizedCaseInsensitiveCompare(wordsOfA.front(), wordsOfB.front(), locale) ==
               std::weak_ordering::equivalent;
}

// An anchored search that ignores letter case, without a locale.
bool beginsWithIgnoringCase(std::string_view value, std::string_view start)
{
    const auto found = text::findCaseInsensitive(value, start);
    return found && found->begin == 0;
}

}  // namespace

bool isPlausibleRefinement(std::string_view localText, std::string_view hostedText)
{
    const std::string a = collapseWhitespace(localText);
    const std::string b = collapseWhitespace(hostedText);
    if (a.empty() || b.empty() || text::canonicallyEqual(a, b) || looksLikeAssistantPreamble(b) ||
        text::canonicallyEqual(normalizedForRefinementComparison(a), normalizedForRefinementComparison(b))) {
        return false;
    }
    const std::size_t wordsOfB = text::splitOnWhitespaceAndNewlines(b).size();
    if (wordsOfB > 18) {
        return false;
    }
    const std::string locale = platform::Locale::current().identifier();
    const std::size_t countOfA = text::characterCount(a);
    const bool beginsWithA = beginsWithIgnoringCase(b, a);
    if (text::containsCaseInsensitive(b, a, locale)) {
        // Case folding can make b's matching start shorter than a, so the rest may be empty.
        if (!beginsWithA || text::containsCaseInsensitive(text::dropFirst(b, countOfA), a, locale)) {
            return false;
        }
    }
    if (hasRepeatedAdjacentWord(b)) {
        return false;
    }
    const std::size_t countOfB = text::characterCount(b);
    if (beginsWithA) {
        return countOfB <= std::max(countOfA * 5 / 2, countOfA + 80);
    }
    const std::size_t wordsOfA = text::splitOnWhitespaceAndNewlines(a).size();
    if (wordsOfB < wordsOfA || wordsOfB > std::max<std::size_t>(wordsOfA + 6, 8)) {
        return false;
    }
    if (countOfB > std::max(countOfA * 22 / 10, countOfA + 64)) {
        return false;
    }
    return firstWordsMatch(a, b, locale);
}

bool isCJKScalar(char32_t scalar)
{
    return (scalar >= 0x3400 && scalar <= 0x9FFF) || (scalar >= 0xAC00 && scalar <= 0xD7AF) ||
           (scalar >= 0xF900 && scalar <= 0xFAFF);
}

bool containsCJKScalar(std::string_view value)
{
    const std::u32string scalars = text::scalars(value);
    return std::any_of(scalars.begin(), scalars.end(), isCJKScalar);
}

}  // namespace quillora
