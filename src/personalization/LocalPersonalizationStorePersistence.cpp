#include "personalization/LocalPersonalizationStore.h"

#include <algorithm>
#include <iostream>

#include "foundation/JsonDecoding.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "personalization/CredentialSealingKey.h"
#include "personalization/LocalPersonalizationStoreParts.h"
#include "personalization/PersonalTextHygiene.h"
#include "personalization/PersonalizationRecordJson.h"
#include "platform/Locale.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Bytes;
using foundation::crypto::SymmetricKey;
using local_personalization_store::collapsedOrAbsent;
using local_personalization_store::sortIntoOrder;

namespace {

const SymmetricKey& processTestKey()
{
    static const SymmetricKey key = SymmetricKey::random();
    return key;
}

std::string sealedKeyFor(std::string_view legacyKey)
{
    return std::string(legacyKey) + std::string(LocalPersonalizationStore::sealedKeySuffix);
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

}  // namespace

// --- Sealing key ---------------------------------------------------------------------------

LocalPersonalizationStore::EncryptionKeyProvider LocalPersonalizationStore::makeEncryptionKeyProvider(
    const SecureCredentialStore& credentials, bool isStandardDomain, std::shared_ptr<KeyringAccess> access)
{
    if (foundation::ProcessInfo::current().isRunningTests() && !isStandardDomain) {
        return [] { return std::optional<SymmetricKey>(processTestKey()); };
    }
    return makeCredentialSealingKeyProvider(credentials, std::string(sealingKeyCredentialName), std::move(access));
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
                   "\" was not read and will not be changed until the keyring is unlocked.");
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

namespace {

// `stored` with `current` (the changes made while `stored` could not be read) joined to it: an
// entry of `current` takes the place of the stored one it matches, or is added.
template <class Record, class Same, class Join>
std::vector<Record> merged(std::vector<Record> stored, const std::vector<Record>& current, Same same, Join join)
{
    for (const Record& record : current) {
        const auto match =
            std::find_if(stored.begin(), stored.end(), [&](const Record& kept) { return same(kept, record); });
        if (match == stored.end()) {
            stored.push_back(record);
        } else {
            *match = join(*match, record);
        }
    }
    sortIntoOrder(stored);
    return stored;
}

}  // namespace

void LocalPersonalizationStore::keyringOpened()
{
    foundation::assertMainThread();
    const auto waiting = [this](std::string_view legacyKey) {
        return untouchableKeys_.erase(sealedKeyFor(legacyKey)) > 0;
    };
    const std::string locale = platform::Locale::current().identifier();
    const auto sameText = [&locale](const std::string& a, const std::string& b) {
        return text::localizedCaseInsensitiveCompare(a, b, locale) == 0;
    };
    const auto newer = [](const auto&, const auto& changed) { return changed; };
    if (waiting(dictionaryLegacyKey)) {
        setDictionaryEntries(merged(
            cleaned(loadList<PersonalDictionaryEntry>(dictionaryLegacyKey)), dictionaryEntries_.value(),
            [&](const PersonalDictionaryEntry& a, const PersonalDictionaryEntry& b) {
                return sameText(a.trigger, b.trigger);
            },
            newer));
    }
    if (waiting(glossaryLegacyKey)) {
        setGlossaryEntries(merged(
            cleaned(loadList<KnowledgeGlossaryEntry>(glossaryLegacyKey)), glossaryEntries_.value(),
            [&](const KnowledgeGlossaryEntry& a, const KnowledgeGlossaryEntry& b) { return sameText(a.term, b.term); },
            newer));
    }
    if (waiting(phrasesLegacyKey)) {
        setLearnedPhrases(merged(
            cleaned(loadList<LearnedPhrase>(phrasesLegacyKey)), learnedPhrases_.value(),
            [](const LearnedPhrase& a, const LearnedPhrase& b) { return a.identity() == b.identity(); },
            [](LearnedPhrase kept, const LearnedPhrase& learned) {
                kept.count += learned.count;
                kept.lastUsedAt = std::max(kept.lastUsedAt, learned.lastUsedAt);
                kept.applicationName = learned.applicationName ? learned.applicationName : kept.applicationName;
                return kept;
            }));
    }
    // A list still out of reach went back among the untouchable ones while it was loaded.
    for (const std::string_view legacyKey : {dictionaryLegacyKey, glossaryLegacyKey, phrasesLegacyKey}) {
        persistSealedList(legacyKey);
    }
}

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

}  // namespace quillora
