#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/KeyringAccess.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/sim/InMemoryKeychain.h"
#include "support/RecordingUserDefaults.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::Json;
using platform::UserDefaultsValue;
using Store = LocalPersonalizationStore;

const std::string kDictionarySealed = "quilloraPersonalDictionaryEntries.sealed.v1";
const std::string kGlossarySealed = "quilloraKnowledgeGlossaryEntries.sealed.v1";
const std::string kPhrasesSealed = "quilloraLearnedPhrases.sealed.v1";

Bytes bytesOf(const Json& json)
{
    const std::string text = json.dump();
    return Bytes(text.begin(), text.end());
}

Json phraseJson(std::string phrase, int64_t count, double lastUsedAt = 1)
{
    return {{"phrase", std::move(phrase)}, {"count", count}, {"lastUsedAt", lastUsedAt}};
}

Json dictionaryJson(std::string trigger, std::string replacement)
{
    return {{"id", foundation::Uuid::random().uuidString()},
            {"trigger", std::move(trigger)},
            {"replacement", std::move(replacement)},
            {"note", ""},
            {"createdAt", 1},
            {"updatedAt", 1}};
}

class LocalPersonalizationStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<Store> makeStore()
    {
        return std::make_unique<Store>(defaults, Store::makeEncryptionKeyProvider(credentials, false),
                                       [this](const std::string& message) { problems.push_back(message); });
    }

    // Seals a JSON value the way a store of this process does.
    Bytes sealed(const Json& json)
    {
        testing::RecordingUserDefaults scratch;
        Store sealer(scratch, Store::makeEncryptionKeyProvider(credentials, false));
        return *sealer.sealPersonalizationData(bytesOf(json));
    }

    Json openedList(const std::string& key)
    {
        testing::RecordingUserDefaults scratch;
        Store opener(scratch, Store::makeEncryptionKeyProvider(credentials, false));
        const Bytes plaintext = *opener.openPersonalizationData(*defaults.dataValue(key));
        return Json::parse(std::string(plaintext.begin(), plaintext.end()));
    }

    // A store outside the standard domain takes the process's test key only under the test
    // harness; the tests say so themselves, so they hold when the program is run directly too.
    foundation::ProcessInfo::Override harness{
        foundation::ProcessInfo({{"XCTestConfigurationFilePath", "quillora-tests"}}, {"test_personalization"})};
    foundation::VirtualTimeExecutor executor;
    testing::RecordingUserDefaults defaults;
    platform::InMemoryKeychain keychain;
    testing::RecordingUserDefaults credentialDefaults;
    SecureCredentialStore credentials{keychain, credentialDefaults};
    std::vector<std::string> problems;
};

TEST_F(LocalPersonalizationStoreTest, FirstStartWritesBothSwitchesAndNoList)
{
    const auto store = makeStore();
    EXPECT_TRUE(store->isEnabled().value());
    EXPECT_TRUE(store->learnsFromAcceptedCompletions().value());
    EXPECT_EQ(defaults.keys(),
              (std::vector<std::string>{"quilloraPersonalizationEnabled", "quilloraPersonalizationLearnAccepted"}));
    EXPECT_EQ(defaults.boolValue("quilloraPersonalizationEnabled"), true);
    EXPECT_TRUE(problems.empty());
}

TEST_F(LocalPersonalizationStoreTest, LegacyPlainListIsSealedAndRemovedButASealedListWins)
{
    defaults.set("quilloraLearnedPhrases", bytesOf(Json::array({phraseJson("one", 2), phraseJson("two", 1)})));
    defaults.set("quilloraPersonalDictionaryEntries", bytesOf(Json::array({dictionaryJson("old", "legacy")})));
    defaults.set(kDictionarySealed, sealed(Json::array({dictionaryJson("new", "sealed")})));

    const auto store = makeStore();
    ASSERT_TRUE(store->flush());
    ASSERT_EQ(store->learnedPhrases().value().size(), 2u);
    EXPECT_EQ(store->learnedPhrases().value()[0].phrase, "one");
    EXPECT_FALSE(defaults.contains("quilloraLearnedPhrases"));
    EXPECT_EQ(openedList(kPhrasesSealed).size(), 2u);
    ASSERT_EQ(store->dictionaryEntries().value().size(), 1u);
    EXPECT_EQ(store->dictionaryEntries().value()[0].trigger, "new");
    EXPECT_FALSE(defaults.contains("quilloraPersonalDictionaryEntries"));
}

TEST_F(LocalPersonalizationStoreTest, UnreadableStoredListsAreKeptAsideAndReportedNeverOverwritten)
{
    Bytes damaged = sealed(Json::array({phraseJson("kept", 1)}));
    damaged.back() ^= 0x01;
    defaults.set(kPhrasesSealed, damaged);
    defaults.set(kPhrasesSealed + ".unreadable", Bytes{1, 2, 3});
    defaults.set(kDictionarySealed, sealed(Json::array({Json{{"trigger", "no id"}}})));
    defaults.set("quilloraKnowledgeGlossaryEntries", "not data");

    const auto store = makeStore();
    EXPECT_TRUE(store->learnedPhrases().value().empty());
    EXPECT_EQ(defaults.dataValue(kPhrasesSealed + ".unreadable.2"), damaged);
    EXPECT_EQ(defaults.dataValue(kPhrasesSealed + ".unreadable"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(defaults.contains(kDictionarySealed + ".unreadable"));
    EXPECT_EQ(defaults.stringValue("quilloraKnowledgeGlossaryEntries.unreadable"), "not data");
    EXPECT_EQ(store->setAsideKeys(), (std::vector<std::string>{kDictionarySealed + ".unreadable",
                                                               "quilloraKnowledgeGlossaryEntries.unreadable",
                                                               kPhrasesSealed + ".unreadable.2"}));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[2].find(kPhrasesSealed + ".unreadable.2"), std::string::npos);

    store->learnAcceptedCompletion("see you soon", std::nullopt);
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(defaults.dataValue(kPhrasesSealed + ".unreadable.2"), damaged);
    EXPECT_EQ(openedList(kPhrasesSealed).size(), 1u);
}

TEST_F(LocalPersonalizationStoreTest, LoadingCleansEachList)
{
    Json longDefinition = std::string(690, 'd') + "   " + std::string(207, 'e');
    defaults.set(kDictionarySealed, sealed(Json::array({dictionaryJson("   ", "x"), dictionaryJson(" a  b ", "y")})));
    defaults.set(kGlossarySealed, sealed(Json::array({Json{{"id", foundation::Uuid::random().uuidString()},
                                                           {"term", " Zed  term "},
                                                           {"definition", longDefinition},
                                                           {"aliases", {"Foo", "foo ", "", "Bar"}},
                                                           {"note", ""},
                                                           {"isBuiltIn", true},
                                                           {"createdAt", 1},
                                                           {"updatedAt", 1}}})));
    defaults.set(kPhrasesSealed, sealed(Json::array({phraseJson("zero", 0), phraseJson("minus", -4)})));

    const auto store = makeStore();
    ASSERT_TRUE(store->flush());
    ASSERT_EQ(store->dictionaryEntries().value().size(), 1u);
    EXPECT_EQ(store->dictionaryEntries().value()[0].trigger, " a  b ");
    EXPECT_EQ(openedList(kDictionarySealed)[0]["trigger"], " a  b ");
    ASSERT_EQ(store->glossaryEntries().value().size(), 1u);
    const KnowledgeGlossaryEntry& entry = store->glossaryEntries().value()[0];
    EXPECT_EQ(entry.term, "Zed term");
    EXPECT_EQ(entry.definition, std::string(690, 'd') + " " + std::string(6, 'e') + "...");
    EXPECT_EQ(entry.aliases, (std::vector<std::string>{"Foo", "Bar"}));
    EXPECT_FALSE(entry.isBuiltIn);
    EXPECT_EQ(store->allGlossaryEntries().back().term, "Zed term");
    for (const LearnedPhrase& phrase : store->learnedPhrases().value()) {
        EXPECT_EQ(phrase.count, 1);
    }
}

TEST_F(LocalPersonalizationStoreTest, DictionaryEditsUpdateByTriggerAndSaveOnlyChanges)
{
    const auto store = makeStore();
    store->addDictionaryEntry("BRB", "be right back", "");
    const PersonalDictionaryEntry first = store->dictionaryEntries().value().at(0);
    executor.advance(5);
    store->addDictionaryEntry(" brb ", "be  right back soon", "a note");
    ASSERT_EQ(store->dictionaryEntries().value().size(), 1u);
    const PersonalDictionaryEntry updated = store->dictionaryEntries().value()[0];
    EXPECT_EQ(updated.trigger, "BRB");
    EXPECT_EQ(updated.replacement, "be right back soon");
    EXPECT_EQ(updated.note, "a note");
    EXPECT_EQ(updated.id, first.id);
    EXPECT_EQ(updated.createdAt, first.createdAt);
    EXPECT_EQ(updated.updatedAt, first.updatedAt + 5);
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(openedList(kDictionarySealed)[0]["replacement"], "be right back soon");

    defaults.clearWrites();
    store->addDictionaryEntry("afaik", "   ", "");
    store->deleteDictionaryEntry(foundation::Uuid::random());
    ASSERT_TRUE(store->flush());
    EXPECT_TRUE(defaults.writes().empty());

    store->addDictionaryEntry("afaik", "as far as I know", "");
    EXPECT_EQ(store->dictionaryEntries().value()[0].trigger, "afaik");
    store->deleteDictionaryEntry(updated.id);
    ASSERT_EQ(store->dictionaryEntries().value().size(), 1u);
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(openedList(kDictionarySealed).size(), 1u);
}

TEST_F(LocalPersonalizationStoreTest, DeletingAPhraseForgetsItInEveryApplication)
{
    const auto store = makeStore();
    store->setLearnedPhrases({{.phrase = "see you", .bundleIdentifier = "com.a", .count = 1},
                              {.phrase = "see you", .count = 1},
                              {.phrase = "see you later", .count = 1}});
    store->deleteLearnedPhrase("see  you");
    ASSERT_EQ(store->learnedPhrases().value().size(), 1u);
    EXPECT_EQ(store->learnedPhrases().value()[0].phrase, "see you later");
    store->clearLearnedPhrases();
    ASSERT_TRUE(store->flush());
    EXPECT_FALSE(defaults.contains(kPhrasesSealed));
}

TEST_F(LocalPersonalizationStoreTest, SealingUsesFreshNoncesAndKeysDoNotCross)
{
    const auto store = makeStore();
    const Bytes plaintext = bytesOf(Json::array());
    const Bytes first = *store->sealPersonalizationData(plaintext);
    const Bytes second = *store->sealPersonalizationData(plaintext);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), plaintext.size() + 28);
    EXPECT_EQ(store->openPersonalizationData(first), plaintext);
    EXPECT_EQ(store->openPersonalizationData(second), plaintext);
    EXPECT_EQ(store->openPersonalizationData(Bytes(10)), std::nullopt);

    testing::RecordingUserDefaults standard;
    Store keychainBacked(standard, Store::makeEncryptionKeyProvider(credentials, true));
    EXPECT_EQ(keychainBacked.openPersonalizationData(first), std::nullopt);
    EXPECT_EQ(store->openPersonalizationData(*keychainBacked.sealPersonalizationData(plaintext)), std::nullopt);
}

TEST_F(LocalPersonalizationStoreTest, KeychainKeyIsMadeOnceAndKeptOnlyInTheKeychain)
{
    testing::RecordingUserDefaults standard;
    {
        Store first(standard, Store::makeEncryptionKeyProvider(credentials, true));
        first.addDictionaryEntry("brb", "be right back", "");
    }
    const std::optional<Bytes> key = credentials.read(Store::sealingKeyCredentialName);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    for (const std::string& stored : standard.keys()) {
        const Bytes value = standard.dataValue(stored).value_or(Bytes{});
        EXPECT_EQ(std::search(value.begin(), value.end(), key->begin(), key->end()), value.end()) << stored;
    }
    Store second(standard, Store::makeEncryptionKeyProvider(credentials, true));
    EXPECT_EQ(second.dictionaryEntries().value().size(), 1u);
    EXPECT_EQ(credentials.read(Store::sealingKeyCredentialName), key);
}

TEST_F(LocalPersonalizationStoreTest, WithoutAKeyNothingStoredIsTouched)
{
    testing::RecordingUserDefaults standard;
    {
        Store first(standard, Store::makeEncryptionKeyProvider(credentials, true));
        first.addDictionaryEntry("brb", "be right back", "");
    }
    const Bytes stored = *standard.dataValue(kDictionarySealed);
    keychain.setFailure(platform::InMemoryKeychain::Operation::copy, platform::KeychainStatus::interactionNotAllowed);
    standard.clearWrites();

    Store locked(standard, Store::makeEncryptionKeyProvider(credentials, true),
                 [this](const std::string& message) { problems.push_back(message); });
    EXPECT_TRUE(locked.dictionaryEntries().value().empty());
    locked.addDictionaryEntry("afk", "away from keyboard", "");
    locked.flush();
    EXPECT_EQ(standard.dataValue(kDictionarySealed), stored);
    for (const testing::RecordingUserDefaults::Write& write : standard.writes()) {
        EXPECT_NE(write.key, kDictionarySealed);
    }
    EXPECT_EQ(problems.size(), 3u);
}

TEST_F(LocalPersonalizationStoreTest, ABurstOfChangesIsSealedOnceOffTheMainThread)
{
    std::atomic<int> sealingsOnTheMainThread = 0;
    const std::thread::id mainThread = std::this_thread::get_id();
    const auto key = foundation::crypto::SymmetricKey::random();
    Store store(defaults, [&] {
        if (std::this_thread::get_id() == mainThread) {
            ++sealingsOnTheMainThread;
        }
        return std::optional(key);
    });
    ASSERT_TRUE(store.flush());
    defaults.clearWrites();
    store.learnAcceptedCompletion("see you at the review", std::nullopt);
    store.learnAcceptedCompletion("thanks for the notes", std::nullopt);
    store.addDictionaryEntry("brb", "be right back", "");
    EXPECT_TRUE(defaults.writes().empty()) << "a change returns before anything is stored";
    executor.runUntilIdle();
    ASSERT_TRUE(store.flush());

    EXPECT_EQ(sealingsOnTheMainThread, 0);
    const std::vector<std::string> written = defaults.writtenKeys();
    EXPECT_EQ(std::count(written.begin(), written.end(), kPhrasesSealed), 1);
    EXPECT_EQ(std::count(written.begin(), written.end(), kDictionarySealed), 1);
    const Bytes phrases = foundation::crypto::open(*defaults.dataValue(kPhrasesSealed), key);
    EXPECT_EQ(Json::parse(std::string(phrases.begin(), phrases.end())).size(), 2u);
}

TEST_F(LocalPersonalizationStoreTest, ALockedKeyringIsNeverAskedForAndTheListsJoinOnceTheUserOpensIt)
{
    testing::RecordingUserDefaults standard;
    const auto credentialStore = std::make_shared<SecureCredentialStore>(keychain, credentialDefaults);
    // The desktop's prompt is answered on the spot, as the keychain's script says.
    const auto access = KeyringAccess::create(credentialStore, [](std::function<void()> work) { work(); });
    {
        Store first(standard, Store::makeEncryptionKeyProvider(*credentialStore, true, access));
        first.addDictionaryEntry("brb", "be right back", "");
        first.learnAcceptedCompletion("see you at the review", std::nullopt);
    }
    const Bytes stored = *standard.dataValue(kDictionarySealed);
    keychain.setLocked(true);

    Store locked(standard, Store::makeEncryptionKeyProvider(*credentialStore, true, access),
                 [this](const std::string& message) { problems.push_back(message); });
    const foundation::Subscription opened = access->onOpened([&locked] { locked.keyringOpened(); });
    EXPECT_TRUE(locked.dictionaryEntries().value().empty());
    locked.addDictionaryEntry("afk", "away from keyboard", "");
    locked.addDictionaryEntry("BRB", "be right back, edited while locked", "");
    locked.learnAcceptedCompletion("see you at the review", std::nullopt);
    locked.flush();
    executor.runUntilIdle();
    EXPECT_EQ(keychain.promptCount(), 0) << "changes made while typing never ask";
    EXPECT_EQ(standard.dataValue(kDictionarySealed), stored) << "a list that could not be read is never overwritten";
    EXPECT_FALSE(problems.empty());
    EXPECT_EQ(access->problem().value(), KeyringProblem::locked);

    bool unlocked = false;
    [](std::shared_ptr<KeyringAccess> keyring, bool& result) -> foundation::Task<void> {
        result = co_await keyring->open();
    }(access, unlocked);
    ASSERT_TRUE(executor.runUntil([&] { return unlocked; }));
    EXPECT_EQ(keychain.promptCount(), 1);
    ASSERT_TRUE(locked.flush());
    EXPECT_EQ(access->problem().value(), std::nullopt);

    std::vector<std::pair<std::string, std::string>> dictionary;
    for (const PersonalDictionaryEntry& entry : locked.dictionaryEntries().value()) {
        dictionary.emplace_back(entry.trigger, entry.replacement);
    }
    EXPECT_EQ(dictionary, (std::vector<std::pair<std::string, std::string>>{
                              {"afk", "away from keyboard"}, {"BRB", "be right back, edited while locked"}}));
    ASSERT_EQ(locked.learnedPhrases().value().size(), 1u);
    EXPECT_EQ(locked.learnedPhrases().value().front().count, 2) << "the phrase learned while locked adds its count";

    // What was joined is what the next start reads.
    const Store next(standard, Store::makeEncryptionKeyProvider(*credentialStore, true));
    EXPECT_EQ(next.dictionaryEntries().value(), locked.dictionaryEntries().value());
    EXPECT_EQ(next.learnedPhrases().value(), locked.learnedPhrases().value());
}

TEST_F(LocalPersonalizationStoreTest, SwitchesPublishAndStoreOnlyChanges)
{
    const auto store = makeStore();
    int changes = 0;
    const foundation::Subscription subscription = store->changesPublisher().sink([&](std::monostate) { ++changes; });
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(store->flush());
    defaults.clearWrites();
    store->setEnabled(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(defaults.writes().empty());
    store->setEnabled(false);
    store->setLearnsFromAcceptedCompletions(false);
    store->setDictionaryEntries({});
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(defaults.boolValue("quilloraPersonalizationEnabled"), false);
    EXPECT_EQ(makeStore()->learnsFromAcceptedCompletions().value(), false);
}

TEST_F(LocalPersonalizationStoreTest, BuiltInGlossaryComesFirstAndIsNeverStored)
{
    const auto store = makeStore();
    std::vector<std::string> terms;
    for (const KnowledgeGlossaryEntry& entry : store->allGlossaryEntries()) {
        terms.push_back(entry.term);
        EXPECT_TRUE(entry.isBuiltIn);
    }
    EXPECT_EQ(terms,
              (std::vector<std::string>{"Quillora", "Quillora local memory", "Quillora screen-aware suggestions"}));
    EXPECT_EQ(store->allGlossaryEntries()[0].aliases.size(), 6u);
    EXPECT_FALSE(defaults.contains(kGlossarySealed));
}

// --- Learning ------------------------------------------------------------------------------

FocusedInputContext mailContext(std::string bundle = "com.apple.mail", std::string name = "Mail")
{
    FocusedInputContext context;
    context.bundleIdentifier = std::move(bundle);
    context.applicationName = std::move(name);
    context.precedingText = "Thanks, ";
    return context;
}

TEST_F(LocalPersonalizationStoreTest, LearnsCountsAndCapsPhrases)
{
    const auto store = makeStore();
    store->learnAcceptedCompletion("Hello,   world!  ", mailContext());
    executor.advance(1);
    store->learnAcceptedCompletion("Hello, world", mailContext("com.apple.mail", "Other name"));
    store->learnAcceptedCompletion("Hello, world", mailContext("com.apple.Notes", "Notes"));
    executor.advance(1);
    store->learnAcceptedCompletion("Hello, world", mailContext("  ", ""));
    const std::vector<LearnedPhrase>& phrases = store->learnedPhrases().value();
    ASSERT_EQ(phrases.size(), 3u);
    EXPECT_EQ(phrases[0].identity(), "com.apple.mail::Hello, world");
    EXPECT_EQ(phrases[0].count, 2);
    EXPECT_EQ(phrases[0].applicationName, "Mail");
    EXPECT_EQ(phrases[1].identity(), "global::Hello, world");
    EXPECT_EQ(phrases[1].applicationName, std::nullopt);
    EXPECT_EQ(phrases[2].identity(), "com.apple.Notes::Hello, world");
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(openedList(kPhrasesSealed).size(), 3u);
}

TEST_F(LocalPersonalizationStoreTest, LearningKeepsTheEightyBestPhrases)
{
    const auto store = makeStore();
    const auto fill = [&store](int64_t count) {
        std::vector<LearnedPhrase> phrases;
        for (int index = 0; index < 80; ++index) {
            phrases.push_back({.phrase = "phrase " + std::to_string(index),
                               .count = count,
                               .lastUsedAt = foundation::WallTime::fromTimeIntervalSinceReferenceDate(index)});
        }
        store->setLearnedPhrases(phrases);
    };
    fill(2);
    const std::vector<LearnedPhrase> before = store->learnedPhrases().value();
    store->learnAcceptedCompletion("a new phrase", std::nullopt);
    EXPECT_EQ(store->learnedPhrases().value().size(), 80u);
    EXPECT_EQ(store->learnedPhrases().value()[79].phrase, "phrase 0");

    fill(1);
    store->learnAcceptedCompletion("a new phrase", std::nullopt);
    EXPECT_EQ(store->learnedPhrases().value().size(), 80u);
    EXPECT_EQ(store->learnedPhrases().value()[0].phrase, "a new phrase");
    EXPECT_EQ(store->learnedPhrases().value()[79].phrase, "phrase 1");
}

TEST_F(LocalPersonalizationStoreTest, LearnsNothingWhereItMustNot)
{
    const auto store = makeStore();
    FocusedInputContext afterUrl = mailContext();
    afterUrl.precedingText = "see www.example";
    store->learnAcceptedCompletion("plain words here", afterUrl);
    store->learnAcceptedCompletion("visit www.example.com", std::nullopt);
    store->learnAcceptedCompletion("ok", std::nullopt);
    store->learnAcceptedCompletion("plain words here", mailContext("com.apple.Terminal", "Terminal"));
    store->setLearnsFromAcceptedCompletions(false);
    store->learnAcceptedCompletion("plain words here", std::nullopt);
    EXPECT_TRUE(store->learnedPhrases().value().empty());
    ASSERT_TRUE(store->flush());
    EXPECT_FALSE(defaults.contains(kPhrasesSealed));
}

}  // namespace
}  // namespace quillora
