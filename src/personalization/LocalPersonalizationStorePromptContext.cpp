#include "personalization/LocalPersonalizationStore.h"

#include <algorithm>

#include "foundation/Text.h"
#include "personalization/LocalPersonalizationStoreParts.h"
#include "personalization/PersonalTermSet.h"
#include "personalization/PersonalTextHygiene.h"

namespace quillora {

namespace text = foundation::text;
using local_personalization_store::collapsedOrAbsent;
using local_personalization_store::kDictionaryWindow;
using local_personalization_store::loweredTail;

namespace {

constexpr size_t kGlossaryMentionWindow = 700;
constexpr size_t kMostGlossaryEntries = 5;
constexpr size_t kMostDictionaryHints = 6;
constexpr size_t kMostPhraseLines = 6;

}  // namespace

// --- Prompt context ------------------------------------------------------------------------

std::vector<KnowledgeGlossaryEntry> LocalPersonalizationStore::matchingGlossaryEntries(
    const FocusedInputContext& context) const
{
    const std::string t = loweredTail(context.precedingText, kGlossaryMentionWindow);
    std::vector<KnowledgeGlossaryEntry> mentioned;
    if (t.empty()) {
        return mentioned;
    }
    const auto isMentioned = [&t](const std::string& k) {
        const auto contains = [&t](const std::string& piece) { return t.find(piece) != std::string::npos; };
        return t == k || contains(" " + k + " ") || t.starts_with(k + " ") || t.ends_with(" " + k) ||
               contains(" " + k + ".") || contains(" " + k + ",") || contains(" " + k + ":");
    };
    for (const KnowledgeGlossaryEntry& entry : allGlossaryEntries()) {
        const std::vector<std::string> keys = glossaryMatchKeys(entry);
        if (std::any_of(keys.begin(), keys.end(), isMentioned)) {
            mentioned.push_back(entry);
            if (mentioned.size() == kMostGlossaryEntries) {
                break;
            }
        }
    }
    return mentioned;
}

const std::set<std::string>& LocalPersonalizationStore::recognizedTerms()
{
    if (!recognizedTermsCache_) {
        recognizedTermsCache_ =
            personalTermSet(dictionaryEntries_.value(), glossaryEntries_.value(), learnedPhrases_.value());
    }
    return *recognizedTermsCache_;
}

std::optional<PersonalizationContextProviding::PromptContext>
LocalPersonalizationStore::makePersonalizationPromptContext(const FocusedInputContext& context)
{
    if (!isEnabled_.value() || !isPersonalContextAllowed(context)) {
        return std::nullopt;
    }
    const std::string tail = loweredTail(context.precedingText, kDictionaryWindow);
    const auto tailContains = [&tail](const std::string& piece) { return tail.find(piece) != std::string::npos; };

    std::vector<std::string> sections;
    const auto addSection = [&sections](std::string header, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            header += "\n" + line;
        }
        if (!lines.empty()) {
            sections.push_back(std::move(header));
        }
    };

    std::vector<std::string> glossaryLines;
    for (const KnowledgeGlossaryEntry& entry : matchingGlossaryEntries(context)) {
        glossaryLines.push_back(glossaryPromptLine(entry));
    }
    addSection("Knowledge glossary:", glossaryLines);

    std::vector<std::string> hintLines;
    for (const PersonalDictionaryEntry& entry : dictionaryEntries_.value()) {
        const std::string trigger = text::lowercased(entry.trigger);
        const bool isHint =
            tailContains(trigger) || (trigger.find("email") != std::string::npos && tailContains("email")) ||
            (trigger.find("phone") != std::string::npos && tailContains("phone")) || fuzzyTriggerMatches(trigger, tail);
        if (isHint && hintLines.size() < kMostDictionaryHints) {
            hintLines.push_back(dictionaryHintLine(entry));
        }
    }
    addSection("Dictionary hints:", hintLines);

    const std::optional<std::string> bundle = collapsedOrAbsent(context.bundleIdentifier);
    std::vector<std::string> sameApplicationLines;
    std::vector<std::string> globalLines;
    for (const LearnedPhrase& phrase : learnedPhrases_.value()) {
        if (phrase.bundleIdentifier == bundle) {
            if (sameApplicationLines.size() < kMostPhraseLines) {
                sameApplicationLines.push_back("- Common phrase: " + phrase.phrase);
            }
        } else if (!phrase.bundleIdentifier) {
            globalLines.push_back("- Common phrase: " + phrase.phrase);
        }
    }
    globalLines.resize(std::min(globalLines.size(), kMostPhraseLines - sameApplicationLines.size()));
    addSection("Local writing memory for " + context.applicationName + ":", sameApplicationLines);
    addSection("Local writing memory:", globalLines);

    std::string promptText;
    for (const std::string& section : sections) {
        promptText += (promptText.empty() ? "" : "\n\n") + section;
    }
    const std::set<std::string>& terms = recognizedTerms();
    if (promptText.empty() && terms.empty()) {
        return std::nullopt;
    }
    return PromptContext{.text = promptText, .recognizedPersonalTerms = terms};
}

}  // namespace quillora
