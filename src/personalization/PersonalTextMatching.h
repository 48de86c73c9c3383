#pragma once

// Small text rules of the instant dictionary and glossary suggestions and of the personal
// prompt section. Every function is pure; characters are user-perceived characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "personalization/KnowledgeGlossaryEntry.h"
#include "personalization/PersonalDictionaryEntry.h"

namespace quillora {

// Text to insert before the caret and how many characters before the caret it replaces.
struct PersonalTextInsertion {
    std::string text{};
    int64_t replacementCharacterCount = 0;

    bool operator==(const PersonalTextInsertion&) const = default;
};

// The number of words of a text split at whitespace and line breaks.
size_t whitespaceWordCount(std::string_view text);

// The byte offset of the first character of the n-th word counted from the end (words are
// runs of characters that are not whitespace or line breaks); none when the text has fewer
// than n words or n is 0.
std::optional<size_t> rangeOfLastWords(std::string_view text, size_t wordCount);

// The edit distance of two texts in characters, or bound + 1 as soon as it must exceed the
// bound. An empty side gives the other's length whatever the bound.
size_t boundedLevenshteinDistance(std::string_view a, std::string_view b, size_t bound);

// The trigger's word count and edit bound: 1 for one word, 2 for more.
size_t triggerEditBound(size_t wordCount);

// The last words of the tail, as many as the (lower-cased) trigger has, are within the edit
// bound of the trigger.
bool fuzzyTriggerMatches(std::string_view trigger, std::string_view tail);

// The term and then each alias, collapsed and lower-cased; empty keys left out.
std::vector<std::string> glossaryMatchKeys(const KnowledgeGlossaryEntry& entry);

// Collapsed; over 700 characters, the first 697 (trimmed at the end) followed by "...".
std::string boundedGlossaryText(std::string_view definition);

// "an" before a, e, i, o, u (lower-cased first character), "a" otherwise and for empty text.
std::string indefiniteArticle(std::string_view text);

// The bounded definition after a typed "a" or "an": its own leading article dropped, and the
// typed article overwritten when the definition needs the other one.
PersonalTextInsertion articleAdjustedDefinition(std::string_view definition, std::string_view typedArticle);

// The bounded definition with an indefinite article in front unless it starts with one or
// with "the".
std::string definitionWithArticle(std::string_view definition);

// One line of the prompt's glossary section and of its dictionary hints.
std::string glossaryPromptLine(const KnowledgeGlossaryEntry& entry);
std::string dictionaryHintLine(const PersonalDictionaryEntry& entry);

}  // namespace quillora
