#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/PersonalizationContextProviding.h"
#include "core/SecureCredentialStore.h"
#include "foundation/CoalescedWriter.h"
#include "foundation/Crypto.h"
#include "foundation/Published.h"
#include "personalization/CredentialSealingKey.h"
#include "personalization/KnowledgeGlossaryEntry.h"
#include "personalization/LearnedPhrase.h"
#include "personalization/PersonalDictionaryEntry.h"
#include "personalization/PersonalTextMatching.h"
#include "platform/UserDefaults.h"

namespace quillora {

// The user's local personalization: two switches, the personal dictionary, the stored
// knowledge glossary and the phrases learned from accepted suggestions. The switches live
// in the user defaults as Booleans; each list as the AES-256-GCM sealed box (nonce,
// ciphertext, tag) of its compact JSON array. The lists in memory are authoritative: a change
// returns at once, and the changed lists are sealed and stored on a background thread, once
// for all the changes of one turn of the main executor and always in order. flush() and the
// destructor wait for it.
//
// A stored list that cannot be opened or read is never overwritten or removed: its value is
// moved aside under "<key>.unreadable" (or "<key>.unreadable.<n>" when that is taken), the
// list starts empty and the problem is reported (keys only, never content). When no sealing
// key can be had (a locked keyring), nothing stored is touched and changes wait in memory,
// reported, until keyringOpened(): the stored lists are read then and the changes made
// meanwhile join them. A list that cannot be sealed later (no key) is reported once until a
// write works again, on the writing thread.
//
// Main thread only.
class LocalPersonalizationStore final : public PersonalizationContextProviding {
public:
    // The sealing key, or none when it cannot be had now.
    using EncryptionKeyProvider = SealingKeyProvider;
    using ProblemReporter = std::function<void(const std::string& message)>;

    static constexpr std::string_view enabledKey = "quilloraPersonalizationEnabled";
    static constexpr std::string_view learnAcceptedKey = "quilloraPersonalizationLearnAccepted";
    static constexpr std::string_view dictionaryLegacyKey = "quilloraPersonalDictionaryEntries";
    static constexpr std::string_view glossaryLegacyKey = "quilloraKnowledgeGlossaryEntries";
    static constexpr std::string_view phrasesLegacyKey = "quilloraLearnedPhrases";
    static constexpr std::string_view sealedKeySuffix = ".sealed.v1";
    // The credential-store key of the random sealing key.
    static constexpr std::string_view sealingKeyCredentialName = "personalization-sealing-key";

    // A dictionary entry whose trigger was typed right before the caret.
    struct DictionaryMatch {
        PersonalDictionaryEntry entry{};
        // The matched words as typed plus the trailing blanks and tabs.
        int64_t replacementCharacterCount = 0;
        // The blanks and tabs that ended the text before the caret, as typed.
        std::string trailingWhitespace{};

        bool operator==(const DictionaryMatch&) const = default;
    };

    // Under the test harness with a domain other than the standard one: one random key per
    // process. Otherwise: a random key kept in the credential store (made and stored on first
    // use), cached in memory once read; none while the credential store cannot give or keep it,
    // which `access` hears of.
    static EncryptionKeyProvider makeEncryptionKeyProvider(const SecureCredentialStore& credentials,
                                                           bool isStandardDomain,
                                                           std::shared_ptr<KeyringAccess> access = nullptr);

    // Reads the switches, loads the three lists and writes everything back in its current
    // form. Problems go to `reportProblem`, by default a line on standard error.
    LocalPersonalizationStore(platform::UserDefaults& userDefaults, EncryptionKeyProvider keyProvider,
                              ProblemReporter reportProblem = {});
    ~LocalPersonalizationStore() override;
    LocalPersonalizationStore(const LocalPersonalizationStore&) = delete;
    LocalPersonalizationStore& operator=(const LocalPersonalizationStore&) = delete;

    // --- Observable state -----------------------------------------------------------------

    const foundation::Published<bool>& isEnabled() const { return isEnabled_; }
    const foundation::Published<bool>& learnsFromAcceptedCompletions() const { return learnsFromAcceptedCompletions_; }
    // In dictionary order: by trigger, ignoring case, in the user's locale.
    const foundation::Published<std::vector<PersonalDictionaryEntry>>& dictionaryEntries() const
    {
        return dictionaryEntries_;
    }
    // The stored glossary in glossary order; never the built-in entries.
    const foundation::Published<std::vector<KnowledgeGlossaryEntry>>& glossaryEntries() const
    {
        return glossaryEntries_;
    }
    // Most counted first; equal counts most recent first.
    const foundation::Published<std::vector<LearnedPhrase>>& learnedPhrases() const { return learnedPhrases_; }

    // Publish a list and forget the recognized terms, without saving.
    void setDictionaryEntries(std::vector<PersonalDictionaryEntry> entries);
    void setGlossaryEntries(std::vector<KnowledgeGlossaryEntry> entries);
    void setLearnedPhrases(std::vector<LearnedPhrase> phrases);

    // Emits once on subscription and again whenever any of the five values is assigned.
    foundation::Publisher<std::monostate> changesPublisher() const override;

    // The three built-in entries followed by the stored ones, in glossary order.
    std::vector<KnowledgeGlossaryEntry> allGlossaryEntries() const;
    // The three entries the program supplies; made once per process, never stored.
    static const std::vector<KnowledgeGlossaryEntry>& builtInGlossaryEntries();

    // The user-defaults keys whose unreadable values were moved aside at start-up.
    const std::vector<std::string>& setAsideKeys() const { return setAsideKeys_; }

    // --- Edits ----------------------------------------------------------------------------

    // Publish and store a changed value; an equal value does nothing.
    void setEnabled(bool enabled);
    void setLearnsFromAcceptedCompletions(bool learns);
    // Adds an entry, or updates the entry whose trigger is equal ignoring case (keeping its
    // id, creation date and spelling). Texts are collapsed; a blank trigger or replacement
    // does nothing.
    void addDictionaryEntry(const std::string& trigger, const std::string& replacement, const std::string& note);
    void deleteDictionaryEntry(const foundation::Uuid& id);
    // Forgets the phrase (compared after collapsing whitespace) in every application.
    void deleteLearnedPhrase(const std::string& phrase);
    void clearLearnedPhrases();

    // --- What the coordinator asks --------------------------------------------------------

    void learnAcceptedCompletion(const std::string& acceptedText,
                                 const std::optional<FocusedInputContext>& context) override;
    std::optional<InlineAssistSuggestion> dictionaryMatch(const FocusedInputContext& context) override;
    std::optional<PromptContext> makePersonalizationPromptContext(const FocusedInputContext& context) override;

    // The first match over the entries ordered longest trigger first.
    std::optional<DictionaryMatch> firstDictionaryMatch(const FocusedInputContext& context) const;
    static std::optional<DictionaryMatch> matchDictionaryEntry(const PersonalDictionaryEntry& entry,
                                                               std::string_view precedingText);
    // The definition of a glossary term written just before the caret followed by "is" (and
    // perhaps an article).
    std::optional<PersonalTextInsertion> glossaryContinuation(const FocusedInputContext& context) const;
    // The glossary entries mentioned in the last 700 characters before the caret, at most 5.
    std::vector<KnowledgeGlossaryEntry> matchingGlossaryEntries(const FocusedInputContext& context) const;
    // The personal term set of the three stored lists, cached until one of them changes.
    const std::set<std::string>& recognizedTerms();

    // Stores what is scheduled and waits; true when every list was stored.
    bool flush();
    // The user unlocked (or made) the keyring: the lists left unread for want of the key are
    // read and merged with the changes made since (an entry edited meanwhile wins, a phrase
    // learned meanwhile adds its count), and every list is stored.
    void keyringOpened();

    // Seal and open with the store's key; none when there is no key or the data does not open.
    std::optional<foundation::Bytes> sealPersonalizationData(const foundation::Bytes& plaintext) const;
    std::optional<foundation::Bytes> openPersonalizationData(const foundation::Bytes& sealed) const;

private:
    std::optional<InlineAssistSuggestion> dictionaryExpansion(const FocusedInputContext& context) const;
    template <class Record>
    std::vector<Record> loadList(std::string_view legacyKey);
    // Schedules the list stored under the legacy key's sealed key to be written.
    void persistSealedList(std::string_view legacyKey);
    // On the writing thread: seals and stores one list; the problem, empty when it worked.
    template <class Record>
    std::string writeSealedList(const std::vector<Record>& list, std::string_view legacyKey);
    foundation::Job captureChangedLists();
    void setAside(const std::string& key, const platform::UserDefaultsValue& value, std::string_view reason);
    void report(const std::string& message) const;

    platform::UserDefaults& userDefaults_;
    EncryptionKeyProvider keyProvider_;
    ProblemReporter reportProblem_;
    std::optional<std::set<std::string>> recognizedTermsCache_;
    // Sealed keys whose value could not be opened for want of a key: never written.
    std::set<std::string, std::less<>> untouchableKeys_;
    std::vector<std::string> setAsideKeys_;

    foundation::Published<bool> isEnabled_{true};
    foundation::Published<bool> learnsFromAcceptedCompletions_{true};
    foundation::Published<std::vector<PersonalDictionaryEntry>> dictionaryEntries_;
    foundation::Published<std::vector<KnowledgeGlossaryEntry>> glossaryEntries_;
    foundation::Published<std::vector<LearnedPhrase>> learnedPhrases_;

    // The legacy keys of the lists changed since the last capture.
    std::set<std::string_view> changedLists_;
    bool lastWriteReported_ = false;  // writing thread only
    std::atomic<bool> lastWriteFailed_{false};
    foundation::CoalescedWriter writer_;  // last: flushed before the rest goes away
};

}  // namespace quillora
