#include "personalization/LocalPersonalizationStore.h"

#include <algorithm>

#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/Text.h"
#include "personalization/LocalPersonalizationStoreParts.h"
#include "personalization/PersonalTextHygiene.h"
#include "text/SecretRedaction.h"
#include "text/TextShapePredicates.h"

namespace quillora {

namespace text = foundation::text;
using local_personalization_store::kDictionaryWindow;
using local_personalization_store::loweredTail;

namespace {

constexpr size_t kTrailingWindow = 200;

// Longest first by the character count of a text; equal lengths keep their order.
template <class Record, class Text>
std::vector<Record> longestFirst(std::vector<Record> records, Text textOf)
{
    std::stable_sort(records.begin(), records.end(), [&textOf](const Record& a, const Record& b) {
        return text::characterCount(textOf(a)) > text::characterCount(textOf(b));
    });
    return records;
}

}  // namespace

// --- Instant dictionary and glossary suggestions -------------------------------------------

std::optional<InlineAssistSuggestion> LocalPersonalizationStore::dictionaryMatch(const FocusedInputContext& context)
{
    if (!isEnabled_.value()) {
        return std::nullopt;
    }
    if (std::optional<InlineAssistSuggestion> expansion = dictionaryExpansion(context)) {
        return expansion;
    }
    if (!isPersonalContextAllowed(context)) {
        return std::nullopt;
    }
    const std::optional<PersonalTextInsertion> continuation = glossaryContinuation(context);
    if (!continuation) {
        return std::nullopt;
    }
    return InlineAssistSuggestion{.text = continuation->text,
                                  .prefixReplacementCharacterCount = continuation->replacementCharacterCount,
                                  .source = InlineAssistSuggestion::Source::glossary};
}

std::optional<InlineAssistSuggestion> LocalPersonalizationStore::dictionaryExpansion(
    const FocusedInputContext& context) const
{
    if (terminalApplicationBundleIdentifiers().contains(context.bundleIdentifier)) {
        return std::nullopt;
    }
    const std::optional<DictionaryMatch> match = firstDictionaryMatch(context);
    if (!match) {
        return std::nullopt;
    }
    const std::string& preceding = context.precedingText;
    const std::string line = lastLine(preceding);
    if (isPersonalTextCodeEditor(context.bundleIdentifier, context.applicationName) &&
        whitespaceWordCount(match->entry.trigger) == 1 && !isCommentLine(line)) {
        return std::nullopt;
    }
    const std::string beforeTrigger = text::dropLast(preceding, static_cast<size_t>(match->replacementCharacterCount));
    if (endsInsideAddress(line) || endsWithFilePath(line) || endsWithEnvironmentAssignment(line) ||
        containsSensitiveContent(line) || isShellCommandLine(line) || endsWithTimestamp(lastLine(beforeTrigger)) ||
        endsInsideMarkdownLinkOrCode(line) || hasUnclosedCodeFence(preceding)) {
        return std::nullopt;
    }
    const std::string replacement = collapseWhitespace(match->entry.replacement);
    const std::string loweredReplacement = text::lowercased(replacement);
    const std::string after = text::lowercased(collapseWhitespace(text::prefix(context.trailingText, kTrailingWindow)));
    if (replacement.empty() || loweredTail(preceding, kDictionaryWindow).ends_with(loweredReplacement) ||
        after.starts_with(loweredReplacement)) {
        return std::nullopt;
    }
    return InlineAssistSuggestion{.text = replacement + match->trailingWhitespace,
                                  .prefixReplacementCharacterCount = match->replacementCharacterCount,
                                  .source = InlineAssistSuggestion::Source::dictionary};
}

std::optional<LocalPersonalizationStore::DictionaryMatch> LocalPersonalizationStore::firstDictionaryMatch(
    const FocusedInputContext& context) const
{
    if (collapseWhitespace(text::suffix(context.precedingText, kDictionaryWindow)).empty()) {
        return std::nullopt;
    }
    const std::vector<PersonalDictionaryEntry> entries =
        longestFirst(dictionaryEntries_.value(),
                     [](const PersonalDictionaryEntry& entry) -> const std::string& { return entry.trigger; });
    for (const PersonalDictionaryEntry& entry : entries) {
        if (std::optional<DictionaryMatch> match = matchDictionaryEntry(entry, context.precedingText)) {
            return match;
        }
    }
    return std::nullopt;
}

std::optional<LocalPersonalizationStore::DictionaryMatch> LocalPersonalizationStore::matchDictionaryEntry(
    const PersonalDictionaryEntry& entry, std::string_view precedingText)
{
    const std::string trigger = text::lowercased(collapseWhitespace(entry.trigger));
    const size_t wordCount = whitespaceWordCount(trigger);
    if (trigger.empty() || wordCount == 0) {
        return std::nullopt;
    }
    size_t bodyEnd = precedingText.size();
    while (bodyEnd > 0 && (precedingText[bodyEnd - 1] == ' ' || precedingText[bodyEnd - 1] == '\t')) {
        --bodyEnd;
    }
    const std::string_view body = precedingText.substr(0, bodyEnd);
    const std::string_view trailing = precedingText.substr(bodyEnd);
    if (!body.empty() && text::isNewlineCharacter(text::suffix(body, 1))) {
        return std::nullopt;
    }
    const std::optional<size_t> start = rangeOfLastWords(body, wordCount);
    if (!start) {
        return std::nullopt;
    }
    const std::string_view candidate = body.substr(*start);
    const std::string typed = text::lowercased(collapseWhitespace(candidate));
    const size_t bound = triggerEditBound(wordCount);
    if (typed != trigger && boundedLevenshteinDistance(typed, trigger, bound) > bound) {
        return std::nullopt;
    }
    return DictionaryMatch{
        .entry = entry,
        .replacementCharacterCount =
            static_cast<int64_t>(text::characterCount(candidate) + text::characterCount(trailing)),
        .trailingWhitespace = std::string(trailing),
    };
}

std::optional<PersonalTextInsertion> LocalPersonalizationStore::glossaryContinuation(
    const FocusedInputContext& context) const
{
    const std::string tail = loweredTail(context.precedingText, kDictionaryWindow);
    if (tail.empty()) {
        return std::nullopt;
    }
    const auto endsWithPhrase = [&tail](const std::string& phrase) {
        return tail == phrase || tail.ends_with(" " + phrase);
    };
    const std::vector<KnowledgeGlossaryEntry> entries = longestFirst(
        allGlossaryEntries(), [](const KnowledgeGlossaryEntry& entry) -> const std::string& { return entry.term; });
    for (const KnowledgeGlossaryEntry& entry : entries) {
        for (const std::string& key : glossaryMatchKeys(entry)) {
            if (endsWithPhrase(key + " is a")) {
                return articleAdjustedDefinition(entry.definition, "a");
            }
            if (endsWithPhrase(key + " is an")) {
                return articleAdjustedDefinition(entry.definition, "an");
            }
            if (endsWithPhrase(key + " is")) {
                return PersonalTextInsertion{.text = " " + definitionWithArticle(entry.definition)};
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillora
