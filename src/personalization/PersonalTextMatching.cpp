#include "personalization/PersonalTextMatching.h"

#include <algorithm>
#include <numeric>

#include "foundation/Text.h"
#include "personalization/PersonalTextHygiene.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr size_t kLongestGlossaryText = 700;

bool isWordSeparator(std::string_view character)
{
    return text::isWhitespaceCharacter(character) || text::isNewlineCharacter(character);
}

std::vector<std::string> whitespaceWords(std::string_view value) { return text::split(value, isWordSeparator, true); }

std::string joined(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string result;
    for (size_t index = 0; index < pieces.size(); ++index) {
        result += (index == 0 ? "" : std::string(separator)) + pieces[index];
    }
    return result;
}

}  // namespace

size_t whitespaceWordCount(std::string_view value) { return whitespaceWords(value).size(); }

std::optional<size_t> rangeOfLastWords(std::string_view value, size_t wordCount)
{
    if (wordCount == 0) {
        return std::nullopt;
    }
    const std::vector<std::string_view> characters = text::characters(value);
    size_t found = 0;
    for (size_t index = characters.size(); index > 0; --index) {
        const bool startsWord = !isWordSeparator(characters[index - 1]) &&
                                (index == 1 || isWordSeparator(characters[index - 2]));
        if (startsWord && ++found == wordCount) {
            return static_cast<size_t>(characters[index - 1].data() - value.data());
        }
    }
    return std::nullopt;
}

size_t boundedLevenshteinDistance(std::string_view a, std::string_view b, size_t bound)
{
    const std::vector<std::string_view> left = text::characters(a);
    const std::vector<std::string_view> right = text::characters(b);
    if (left.empty()) {
        return right.size();
    }
    if (right.empty()) {
        return left.size();
    }
    const size_t difference = left.size() > right.size() ? left.size() - right.size() : right.size() - left.size();
    if (difference > bound) {
        return bound + 1;
    }
    std::vector<size_t> previous(right.size() + 1);
    std::iota(previous.begin(), previous.end(), size_t{0});
    std::vector<size_t> current(right.size() + 1);
    for (size_t row = 1; row <= left.size(); ++row) {
        current[0] = row;
        for (size_t column = 1; column <= right.size(); ++column) {
            const size_t substitution = previous[column - 1] + (left[row - 1] == right[column - 1] ? 0 : 1);
            current[column] = std::min({previous[column] + 1, current[column - 1] + 1, substitution});
        }
        if (*std::min_element(current.begin(), current.end()) > bound) {
            return bound + 1;
        }
        std::swap(previous, current);
    }
    return previous.back();
}

size_t triggerEditBound(size_t wordCount) { return wordCount == 1 ? 1 : 2; }

bool fuzzyTriggerMatches(std::string_view trigger, std::string_view tail)
{
    const std::vector<std::string> triggerWords = whitespaceWords(trigger);
    const std::vector<std::string> tailWords = whitespaceWords(tail);
    const size_t count = triggerWords.size();
    if (count == 0 || tailWords.size() < count) {
        return false;
    }
    const std::string lastWords = joined({tailWords.end() - static_cast<std::ptrdiff_t>(count), tailWords.end()}, " ");
    const size_t bound = triggerEditBound(count);
    return boundedLevenshteinDistance(lastWords, trigger, bound) <= bound;
}

std::vector<std::string> glossaryMatchKeys(const KnowledgeGlossaryEntry& entry)
{
    std::vector<std::string> keys;
    const auto add = [&keys](std::string_view value) {
        std::string key = text::lowercased(collapseWhitespace(value));
        if (!key.empty()) {
            keys.push_back(std::move(key));
        }
    };
    add(entry.term);
    std::for_each(entry.aliases.begin(), entry.aliases.end(), add);
    return keys;
}

std::string boundedGlossaryText(std::string_view definition)
{
    const std::string collapsed = collapseWhitespace(definition);
    if (text::characterCount(collapsed) <= kLongestGlossaryText) {
        return collapsed;
    }
    return text::trimEnd(text::prefix(collapsed, kLongestGlossaryText - 3)) + "...";
}

std::string indefiniteArticle(std::string_view value)
{
    const std::string first = text::lowercased(text::prefix(value, 1));
    return first == "a" || first == "e" || first == "i" || first == "o" || first == "u" ? "an" : "a";
}

PersonalTextInsertion articleAdjustedDefinition(std::string_view definition, std::string_view typedArticle)
{
    std::string bounded = boundedGlossaryText(definition);
    const std::string lowered = text::lowercased(bounded);
    if (lowered.starts_with("an ")) {
        bounded = text::dropFirst(bounded, 3);
    } else if (lowered.starts_with("a ")) {
        bounded = text::dropFirst(bounded, 2);
    }
    const std::string article = indefiniteArticle(bounded);
    if (article == typedArticle) {
        return {.text = " " + bounded, .replacementCharacterCount = 0};
    }
    return {.text = article + " " + bounded,
            .replacementCharacterCount = static_cast<int64_t>(text::characterCount(typedArticle))};
}

std::string definitionWithArticle(std::string_view definition)
{
    const std::string bounded = boundedGlossaryText(definition);
    const std::string lowered = text::lowercased(bounded);
    if (lowered.starts_with("a ") || lowered.starts_with("an ") || lowered.starts_with("the ")) {
        return bounded;
    }
    return indefiniteArticle(bounded) + " " + bounded;
}

std::string glossaryPromptLine(const KnowledgeGlossaryEntry& entry)
{
    std::string line = "- " + entry.term + ": " + entry.definition + ".";
    if (!entry.aliases.empty()) {
        line += " Aliases: " + joined(entry.aliases, ", ") + ".";
    }
    if (!entry.note.empty()) {
        line += " Note: " + entry.note + ".";
    }
    return line;
}

std::string dictionaryHintLine(const PersonalDictionaryEntry& entry)
{
    std::string line = "- When the user writes \"" + entry.trigger + "\", prefer \"" + entry.replacement + "\"";
    return line + (entry.note.empty() ? "." : ". Note: " + entry.note + ".");
}

}  // namespace quillora
