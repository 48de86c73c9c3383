#include "personalization/LocalPersonalizationStore.h"

#include <algorithm>
#include <map>

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "personalization/LocalPersonalizationStoreParts.h"
#include "personalization/PersonalTextHygiene.h"
#include "platform/Locale.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

namespace text = foundation::text;

namespace local_personalization_store {

namespace {

bool triggerOrder(const PersonalDictionaryEntry& a, const PersonalDictionaryEntry& b)
{
    return text::localizedCaseInsensitiveCompare(a.trigger, b.trigger, platform::Locale::current().identifier()) < 0;
}

}  // namespace

std::optional<std::string> collapsedOrAbsent(const std::optional<std::string>& value)
{
    if (!value) {
        return std::nullopt;
    }
    std::string collapsed = collapseWhitespace(*value);
    return collapsed.empty() ? std::nullopt : std::optional(std::move(collapsed));
}

std::string loweredTail(std::string_view precedingText, size_t characters)
{
    return text::lowercased(collapseWhitespace(text::suffix(precedingText, characters)));
}

void sortIntoOrder(std::vector<PersonalDictionaryEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), triggerOrder);
}

void sortIntoOrder(std::vector<KnowledgeGlossaryEntry>& entries)
{
    const std::string locale = platform::Locale::current().identifier();
    std::stable_sort(entries.begin(), entries.end(), [&locale](const auto& a, const auto& b) {
        if (a.isBuiltIn != b.isBuiltIn) {
            return a.isBuiltIn;
        }
        return text::localizedCaseInsensitiveCompare(a.term, b.term, locale) < 0;
    });
}

void sortIntoOrder(std::vector<LearnedPhrase>& phrases)
{
    std::stable_sort(phrases.begin(), phrases.end(), [](const LearnedPhrase& a, const LearnedPhrase& b) {
        return a.count != b.count ? a.count > b.count : a.lastUsedAt > b.lastUsedAt;
    });
}

}  // namespace local_personalization_store

using local_personalization_store::collapsedOrAbsent;
using local_personalization_store::sortIntoOrder;

namespace {

constexpr size_t kMostLearnedPhrases = 80;

KnowledgeGlossaryEntry builtInEntry(std::string_view id, std::string term, std::string definition,
                                    std::vector<std::string> aliases, std::string note, foundation::WallTime now)
{
    return {.id = *foundation::Uuid::fromString(id),
            .term = std::move(term),
            .definition = std::move(definition),
            .aliases = std::move(aliases),
            .note = std::move(note),
            .isBuiltIn = true,
            .createdAt = now,
            .updatedAt = now};
}

}  // namespace

// --- State ---------------------------------------------------------------------------------

void LocalPersonalizationStore::setDictionaryEntries(std::vector<PersonalDictionaryEntry> entries)
{
    foundation::assertMainThread();
    dictionaryEntries_.set(std::move(entries));
    recognizedTermsCache_.reset();
}

void LocalPersonalizationStore::setGlossaryEntries(std::vector<KnowledgeGlossaryEntry> entries)
{
    foundation::assertMainThread();
    glossaryEntries_.set(std::move(entries));
    recognizedTermsCache_.reset();
}

void LocalPersonalizationStore::setLearnedPhrases(std::vector<LearnedPhrase> phrases)
{
    foundation::assertMainThread();
    learnedPhrases_.set(std::move(phrases));
    recognizedTermsCache_.reset();
}

foundation::Publisher<std::monostate> LocalPersonalizationStore::changesPublisher() const
{
    return foundation::combineLatest(isEnabled_.publisher(), learnsFromAcceptedCompletions_.publisher(),
                                     dictionaryEntries_.publisher(), glossaryEntries_.publisher(),
                                     learnedPhrases_.publisher())
        .map([](const auto&) { return std::monostate{}; });
}

const std::vector<KnowledgeGlossaryEntry>& LocalPersonalizationStore::builtInGlossaryEntries()
{
    static const std::vector<KnowledgeGlossaryEntry> entries = [] {
        const foundation::WallTime now = foundation::WallTime::now();
        return std::vector<KnowledgeGlossaryEntry>{
            builtInEntry("F7F3E922-2E85-43C5-B68A-3EF03F4C97C1", "Quillora",
                         "local-first Linux autocomplete app that gives inline ghost-text suggestions across "
                         "editable fields",
                         {"Quillora app", "Quillora autocomplete", "Quillora AI", "Quilora", "Quillorra",
                          "Quillora autocomplete app"},
                         "Runs from the system tray, supports x86-64 and ARM64 computers on X11 desktops, uses local "
                         "models by default, and keeps dictionary, memory, app profiles, clipboard context, and "
                         "screen-aware context local unless the user chooses a cloud provider.",
                         now),
            builtInEntry("F582D2D7-3F42-4EB8-83D3-C1DCE2D40328", "Quillora screen-aware suggestions",
                         "optional context feature that uses screen access to read visible text "
                         "around the active field",
                         {"screen context", "screen-aware suggestions", "visual context"},
                         "Only used when the user enables it. Captured text is bounded before it reaches a prompt.",
                         now),
            builtInEntry("2AFCC84E-70A7-4FE8-809F-088021B1FFB1", "Quillora local memory",
                         "local personalization layer for dictionary entries, glossary facts, and short learned "
                         "phrases",
                         {"dictionary memory", "local personalization", "knowledge glossary"},
                         "Users can inspect and delete local memory in Settings.", now),
        };
    }();
    return entries;
}

std::vector<KnowledgeGlossaryEntry> LocalPersonalizationStore::allGlossaryEntries() const
{
    std::vector<KnowledgeGlossaryEntry> entries = builtInGlossaryEntries();
    entries.insert(entries.end(), glossaryEntries_.value().begin(), glossaryEntries_.value().end());
    sortIntoOrder(entries);
    return entries;
}

// --- Edits ---------------------------------------------------------------------------------

void LocalPersonalizationStore::setEnabled(bool enabled)
{
    foundation::assertMainThread();
    if (enabled != isEnabled_.value()) {
        isEnabled_.set(enabled);
        userDefaults_.set(enabledKey, enabled);
    }
}

void LocalPersonalizationStore::setLearnsFromAcceptedCompletions(bool learns)
{
    foundation::assertMainThread();
    if (learns != learnsFromAcceptedCompletions_.value()) {
        learnsFromAcceptedCompletions_.set(learns);
        userDefaults_.set(learnAcceptedKey, learns);
    }
}

void LocalPersonalizationStore::addDictionaryEntry(const std::string& trigger, const std::string& replacement,
                                                   const std::string& note)
{
    foundation::assertMainThread();
    const std::string newTrigger = collapseWhitespace(trigger);
    const std::string newReplacement = collapseWhitespace(replacement);
    if (newTrigger.empty() || newReplacement.empty()) {
        return;
    }
    const foundation::WallTime now = foundation::WallTime::now();
    const std::string locale = platform::Locale::current().identifier();
    std::vector<PersonalDictionaryEntry> entries = dictionaryEntries_.value();
    const auto existing = std::find_if(entries.begin(), entries.end(), [&](const PersonalDictionaryEntry& entry) {
        return text::localizedCaseInsensitiveCompare(entry.trigger, newTrigger, locale) == 0;
    });
    if (existing != entries.end()) {
        existing->replacement = newReplacement;
        existing->note = collapseWhitespace(note);
        existing->updatedAt = now;
    } else {
        entries.push_back({.id = foundation::Uuid::random(),
                           .trigger = newTrigger,
                           .replacement = newReplacement,
                           .note = collapseWhitespace(note),
                           .createdAt = now,
                           .updatedAt = now});
    }
    sortIntoOrder(entries);
    setDictionaryEntries(std::move(entries));
    persistSealedList(dictionaryLegacyKey);
}

void LocalPersonalizationStore::deleteDictionaryEntry(const foundation::Uuid& id)
{
    std::vector<PersonalDictionaryEntry> entries = dictionaryEntries_.value();
    if (std::erase_if(entries, [&id](const PersonalDictionaryEntry& entry) { return entry.id == id; }) > 0) {
        setDictionaryEntries(std::move(entries));
        persistSealedList(dictionaryLegacyKey);
    }
}

void LocalPersonalizationStore::deleteLearnedPhrase(const std::string& phrase)
{
    const std::string target = collapseWhitespace(phrase);
    std::vector<LearnedPhrase> phrases = learnedPhrases_.value();
    if (std::erase_if(phrases, [&target](const LearnedPhrase& learned) { return learned.phrase == target; }) > 0) {
        setLearnedPhrases(std::move(phrases));
        persistSealedList(phrasesLegacyKey);
    }
}

void LocalPersonalizationStore::clearLearnedPhrases()
{
    if (!learnedPhrases_.value().empty()) {
        setLearnedPhrases({});
        persistSealedList(phrasesLegacyKey);
    }
}

// --- Learning ------------------------------------------------------------------------------

void LocalPersonalizationStore::learnAcceptedCompletion(const std::string& acceptedText,
                                                        const std::optional<FocusedInputContext>& context)
{
    foundation::assertMainThread();
    if (!isEnabled_.value() || !learnsFromAcceptedCompletions_.value()) {
        return;
    }
    if (context && (!isPersonalContextAllowed(*context) ||
                    !CompletionCompatibilityPolicy::resolve(*context).allowsTrainingCollection)) {
        return;
    }
    const std::string phrase = normalizedLearnedPhrase(acceptedText);
    if (phrase.empty() || containsSensitiveToken(phrase)) {
        return;
    }
    const LearnedPhrase learned{
        .phrase = phrase,
        .bundleIdentifier = context ? collapsedOrAbsent(context->bundleIdentifier) : std::nullopt,
        .applicationName = context ? collapsedOrAbsent(context->applicationName) : std::nullopt,
        .count = 1,
        .lastUsedAt = foundation::WallTime::now(),
    };
    std::map<std::string, LearnedPhrase> byIdentity;
    for (const LearnedPhrase& existing : learnedPhrases_.value()) {
        byIdentity.insert_or_assign(existing.identity(), existing);
    }
    if (const auto found = byIdentity.find(learned.identity()); found != byIdentity.end()) {
        found->second.count += 1;
        found->second.lastUsedAt = learned.lastUsedAt;
    } else {
        byIdentity.emplace(learned.identity(), learned);
    }
    std::vector<LearnedPhrase> phrases;
    for (auto& entry : byIdentity) {
        phrases.push_back(std::move(entry.second));
    }
    sortIntoOrder(phrases);
    if (phrases.size() > kMostLearnedPhrases) {
        phrases.resize(kMostLearnedPhrases);
    }
    setLearnedPhrases(std::move(phrases));
    persistSealedList(phrasesLegacyKey);
}

}  // namespace quillora
