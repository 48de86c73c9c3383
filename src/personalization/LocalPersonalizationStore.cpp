#include "personalization/LocalPersonalizationStore.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/JsonDecoding.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "personalization/CredentialSealingKey.h"
#include "personalization/PersonalTermSet.h"
#include "personalization/PersonalTextHygiene.h"
#include "personalization/PersonalizationRecordJson.h"
#include "platform/Locale.h"
#include "prompting/CompletionCompatibilityPolicy.h"
#include "text/SecretRedaction.h"
#include "text/TextShapePredicates.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Bytes;
using foundation::crypto::SymmetricKey;

namespace {

constexpr size_t kMostLearnedPhrases = 80;
constexpr size_t kDictionaryWindow = 500;
constexpr size_t kTrailingWindow = 200;
constexpr size_t kGlossaryMentionWindow = 700;
constexpr size_t kMostGlossaryEntries = 5;
constexpr size_t kMostDictionaryHints = 6;
constexpr size_t kMostPhraseLines = 6;

const SymmetricKey& processTestKey()
{
    static const SymmetricKey key = SymmetricKey::random();
    return key;
}

std::string sealedKeyFor(std::string_view legacyKey)
{
    return std::string(legacyKey) + std::string(LocalPersonalizationStore::sealedKeySuffix);
}

std::optional<std::string> collapsedOrAbsent(const std::optional<std::string>& value)
{
    if (!value) {
        return std::nullopt;
    }
    std::string collapsed = collapseWhitespace(*value);
    return collapsed.empty() ? std::nullopt : std::optional(std::move(collapsed));
}

// The window of the text before the caret that the matching rules look at.
std::string loweredTail(std::string_view precedingText, size_t characters)
{
    return text::lowercased(collapseWhitespace(text::suffix(precedingText, characters)));
}

bool triggerOrder(const PersonalDictionaryEntry& a, const PersonalDictionaryEntry& b)
{
    return text::localizedCaseInsensitiveCompare(a.trigger, b.trigger, platform::Locale::current().identifier()) < 0;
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

// Longest first by the character count of a text; equal lengths keep their order.
template <class Record, class Text>
std::vector<Record> longestFirst(std::vector<Record> records, Text textOf)
{
    std::stable_sort(records.begin(), records.end(), [&textOf](const Record& a, const Record& b) {
        return text::characterCount(textOf(a)) > text::characterCount(textOf(b));
    });
    return records;
}

std::vector<PersonalDictionaryEntry> cleaned(std::vector<PersonalDictionaryEntry> entries)
{
    std::erase_if(entries, [](const PersonalDictionaryEntry& entry) {
        return collapseWhitespace(entry.trigger).empty() || collapseWhitespace(entry.replacement).empty();
    });
    return entries;
}

std::vector<KnowledgeGlossaryEntry> cleaned(const std::vector<KnowledgeGlossaryEntry>& entries)
{
    std::vector<KnowledgeGlossaryEntry> result;
    for (KnowledgeGlossaryEntry entry : entries) {
        entry.term = collapseWhitespace(entry.term);
        entry.note = collapseWhitespace(entry.note);
        entry.definition = boundedGlossaryText(entry.definition);
        if (entry.term.empty() || entry.definition.empty()) {
            continue;
        }
        std::vector<std::string> aliases;
        std::set<std::string> seen;
        for (const std::string& alias : entry.aliases) {
            std::string collapsed = collapseWhitespace(alias);
            if (!collapsed.empty() && seen.insert(text::lowercased(collapsed)).second) {
                aliases.push_back(std::move(collapsed));
            }
        }
        entry.aliases = std::move(aliases);
        entry.isBuiltIn = false;
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<LearnedPhrase> cleaned(const std::vector<LearnedPhrase>& phrases)
{
    std::vector<LearnedPhrase> result;
    for (LearnedPhrase phrase : phrases) {
        phrase.phrase = collapseWhitespace(phrase.phrase);
        if (phrase.phrase.empty()) {
            continue;
        }
        phrase.bundleIdentifier = collapsedOrAbsent(phrase.bundleIdentifier);
        phrase.applicationName = collapsedOrAbsent(phrase.applicationName);
        phrase.count = std::max<int64_t>(phrase.count, 1);
        result.push_back(std::move(phrase));
    }
    return result;
}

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

// --- Sealing key ---------------------------------------------------------------------------

LocalPersonalizationStore::EncryptionKeyProvider LocalPersonalizationStore::makeEncryptionKeyProvider(
    const SecureCredentialStore& credentials, bool isStandardDomain)
{
    if (foundation::ProcessInfo::current().isRunningTests() && !isStandardDomain) {
        return [] { return std::optional<SymmetricKey>(processTestKey()); };
    }
    return makeCredentialSealingKeyProvider(credentials, std::string(sealingKeyCredentialName));
}

std::optional<Bytes> LocalPersonalizationStore::sealPersonalizationData(const Bytes& plaintext) const
{
    const std::optional<SymmetricKey> key = keyProvider_();
    if (!key) {
        return std::nullopt;
    }
    return foundation::crypto::seal(plaintext, *key);
}

std::optional<Bytes> LocalPersonalizationStore::openPersonalizationData(const Bytes& sealed) const
{
    const std::optional<SymmetricKey> key = keyProvider_();
    if (!key) {
        return std::nullopt;
    }
    try {
        return foundation::crypto::open(sealed, *key);
    } catch (const foundation::crypto::CryptoError&) {
        return std::nullopt;
    }
}

// --- Start-up, loading and saving ----------------------------------------------------------

LocalPersonalizationStore::LocalPersonalizationStore(platform::UserDefaults& userDefaults,
                                                     EncryptionKeyProvider keyProvider, ProblemReporter reportProblem)
    : userDefaults_(userDefaults), keyProvider_(std::move(keyProvider)), reportProblem_(std::move(reportProblem)),
      writer_([this] { return captureChangedLists(); })
{
    isEnabled_.set(userDefaults_.boolValue(enabledKey).value_or(true));
    learnsFromAcceptedCompletions_.set(userDefaults_.boolValue(learnAcceptedKey).value_or(true));

    std::vector<PersonalDictionaryEntry> dictionary = cleaned(loadList<PersonalDictionaryEntry>(dictionaryLegacyKey));
    sortIntoOrder(dictionary);
    dictionaryEntries_.set(std::move(dictionary));
    std::vector<KnowledgeGlossaryEntry> glossary = cleaned(loadList<KnowledgeGlossaryEntry>(glossaryLegacyKey));
    sortIntoOrder(glossary);
    glossaryEntries_.set(std::move(glossary));
    std::vector<LearnedPhrase> phrases = cleaned(loadList<LearnedPhrase>(phrasesLegacyKey));
    sortIntoOrder(phrases);
    learnedPhrases_.set(std::move(phrases));

    userDefaults_.set(enabledKey, isEnabled_.value());
    userDefaults_.set(learnAcceptedKey, learnsFromAcceptedCompletions_.value());
    persistSealedList(dictionaryLegacyKey);
    persistSealedList(glossaryLegacyKey);
    persistSealedList(phrasesLegacyKey);
}

template <class Record>
std::vector<Record> LocalPersonalizationStore::loadList(std::string_view legacyKey)
{
    const std::string sealedKey = sealedKeyFor(legacyKey);
    if (const std::optional<platform::UserDefaultsValue> stored = userDefaults_.value(sealedKey)) {
        const std::optional<Bytes> data = stored->dataValue();
        if (data && !keyProvider_()) {
            untouchableKeys_.insert(sealedKey);
            report("The sealing key is not available, so the value under \"" + sealedKey +
                   "\" was not read and will not be changed until the next start.");
        } else {
            if (data) {
                if (const std::optional<Bytes> plaintext = openPersonalizationData(*data)) {
                    if (std::optional<std::vector<Record>> list =
                            personalizationJson::decodedList<Record>(*plaintext)) {
                        return *list;
                    }
                }
            }
            setAside(sealedKey, *stored, "could not be opened or read");
        }
    }
    if (const std::optional<platform::UserDefaultsValue> stored = userDefaults_.value(legacyKey)) {
        if (const std::optional<Bytes> data = stored->dataValue()) {
            if (std::optional<std::vector<Record>> list = personalizationJson::decodedList<Record>(*data)) {
                return *list;
            }
        }
        setAside(std::string(legacyKey), *stored, "could not be read");
    }
    return {};
}

LocalPersonalizationStore::~LocalPersonalizationStore() { writer_.flush(); }

void LocalPersonalizationStore::persistSealedList(std::string_view legacyKey)
{
    const std::string sealedKey = sealedKeyFor(legacyKey);
    if (untouchableKeys_.contains(sealedKey)) {
        report("A change to \"" + sealedKey + "\" was not saved: its stored value could not be read at start-up.");
        return;
    }
    changedLists_.insert(legacyKey);
    writer_.scheduleWrite();
}

foundation::Job LocalPersonalizationStore::captureChangedLists()
{
    const auto changed = [this](std::string_view legacyKey) { return changedLists_.contains(legacyKey); };
    using Dictionary = std::vector<PersonalDictionaryEntry>;
    using Glossary = std::vector<KnowledgeGlossaryEntry>;
    using Phrases = std::vector<LearnedPhrase>;
    std::optional<Dictionary> dictionary = changed(dictionaryLegacyKey) ? std::optional(dictionaryEntries_.value())
                                                                        : std::nullopt;
    std::optional<Glossary> glossary = changed(glossaryLegacyKey) ? std::optional(glossaryEntries_.value())
                                                                  : std::nullopt;
    std::optional<Phrases> phrases = changed(phrasesLegacyKey) ? std::optional(learnedPhrases_.value()) : std::nullopt;
    changedLists_.clear();
    return [this, dictionary = std::move(dictionary), glossary = std::move(glossary), phrases = std::move(phrases)] {
        std::string problem;
        const auto note = [&problem](std::string listProblem) {
            if (problem.empty()) {
                problem = std::move(listProblem);
            }
        };
        if (dictionary) {
            note(writeSealedList(*dictionary, dictionaryLegacyKey));
        }
        if (glossary) {
            note(writeSealedList(*glossary, glossaryLegacyKey));
        }
        if (phrases) {
            note(writeSealedList(*phrases, phrasesLegacyKey));
        }
        lastWriteFailed_ = !problem.empty();
        // A key that stays unavailable is reported once, not at every change.
        if (!problem.empty() && !lastWriteReported_) {
            report(problem);
        }
        lastWriteReported_ = !problem.empty();
    };
}

template <class Record>
std::string LocalPersonalizationStore::writeSealedList(const std::vector<Record>& list, std::string_view legacyKey)
{
    const std::string sealedKey = sealedKeyFor(legacyKey);
    std::optional<Bytes> sealed;
    if (!list.empty()) {
        // Here, off the main thread, reading the key may ask the user to unlock the keyring.
        if (const std::optional<Bytes> json = personalizationJson::encodedList(list)) {
            sealed = sealPersonalizationData(*json);
        }
        if (!sealed) {
            return "A change to \"" + sealedKey + "\" was not saved: it could not be encoded or sealed.";
        }
    }
    userDefaults_.remove(legacyKey);
    if (sealed) {
        userDefaults_.set(sealedKey, std::move(*sealed));
    } else {
        userDefaults_.remove(sealedKey);
    }
    return {};
}

bool LocalPersonalizationStore::flush()
{
    writer_.flush();
    return !lastWriteFailed_;
}

void LocalPersonalizationStore::setAside(const std::string& key, const platform::UserDefaultsValue& value,
                                         std::string_view reason)
{
    std::string asideKey = key + ".unreadable";
    for (int number = 2; userDefaults_.contains(asideKey); ++number) {
        asideKey = key + ".unreadable." + std::to_string(number);
    }
    userDefaults_.set(asideKey, value);
    userDefaults_.remove(key);
    setAsideKeys_.push_back(asideKey);
    report("The value under \"" + key + "\" " + std::string(reason) + "; it was kept under \"" + asideKey + "\".");
}

void LocalPersonalizationStore::report(const std::string& message) const
{
    if (reportProblem_) {
        reportProblem_(message);
    } else {
        std::cerr << "[Personalization] " << message << '\n';
    }
}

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
                         "local-first macOS autocomplete app that gives inline ghost-text suggestions across "
                         "editable fields",
                         {"Quillora app", "Quillora autocomplete", "Quillora AI", "Quilora", "Quillorra",
                          "Quillora autocomplete app"},
                         "Runs from the menu bar, supports Intel and Apple Silicon Macs on macOS 15+, uses local "
                         "models by default, and keeps dictionary, memory, app profiles, clipboard context, and "
                         "screen-aware context local unless the user chooses a cloud provider.",
                         now),
            builtInEntry("F582D2D7-3F42-4EB8-83D3-C1DCE2D40328", "Quillora screen-aware suggestions",
                         "optional context feature that uses Screen Recording permission to read visible text "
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
