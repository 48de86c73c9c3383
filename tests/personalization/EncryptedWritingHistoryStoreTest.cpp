#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/KeyringAccess.h"
#include "foundation/Files.h"
#include "foundation/VirtualTimeExecutor.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "personalization/PersonalizationRecordJson.h"
#include "platform/sim/InMemoryKeychain.h"
#include "support/RecordingUserDefaults.h"

namespace quillora {
namespace {

namespace files = foundation::files;
using foundation::Bytes;
using foundation::Json;
using foundation::crypto::SymmetricKey;
using HistoryStore = EncryptedWritingHistoryStore;

WritingHistorySample sample(std::string text, std::optional<std::string> app, double createdAt)
{
    return {std::move(text), std::move(app), foundation::WallTime::fromTimeIntervalSinceReferenceDate(createdAt)};
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class EncryptedWritingHistoryStoreTest : public ::testing::Test {
protected:
    // The whole folder the test made under the temporary directory, not only its History.
    void TearDown() override { std::filesystem::remove_all(folder.parent_path().parent_path()); }

    std::unique_ptr<HistoryStore> makeStore(std::optional<SymmetricKey> storeKey)
    {
        return std::make_unique<HistoryStore>(
            defaults, [storeKey] { return storeKey; }, folder,
            [this](const std::string& message) { problems.push_back(message); });
    }
    std::unique_ptr<HistoryStore> makeStore() { return makeStore(key); }

    std::filesystem::path file() const { return folder / "writing-history.sealed.v1"; }
    void writeFile(const Bytes& contents) const
    {
        files::createDirectories(folder);
        files::writeFileAtomically(file(), contents);
    }
    Json openedFile() const
    {
        const Bytes plaintext = foundation::crypto::open(files::readFile(file()), key);
        return Json::parse(std::string(plaintext.begin(), plaintext.end()));
    }

    foundation::VirtualTimeExecutor executor;
    testing::RecordingUserDefaults defaults;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quillora-history-" + foundation::crypto::hexEncoded(foundation::crypto::randomBytes(8))) / "Quillora" /
        "History";
    const SymmetricKey key = SymmetricKey::random();
    std::vector<std::string> problems;
};

TEST_F(EncryptedWritingHistoryStoreTest, TheSwitchIsOnUnlessStoredOffAndOnlyChangesAreWritten)
{
    const struct {
        std::optional<platform::UserDefaultsValue> stored;
        bool expected;
    } cases[] = {{std::nullopt, true},
                 {platform::UserDefaultsValue(std::string("no")), true},
                 {platform::UserDefaultsValue(false), false},
                 {platform::UserDefaultsValue(true), true}};
    for (const auto& testCase : cases) {
        testing::RecordingUserDefaults domain;
        if (testCase.stored) {
            domain.set(HistoryStore::enabledKey, *testCase.stored);
        }
        EXPECT_EQ(HistoryStore(
                      domain, [this] { return std::optional(key); }, folder)
                      .isEnabled(),
                  testCase.expected);
    }

    const auto store = makeStore();
    std::vector<bool> observed;
    const foundation::Subscription subscription =
        store->isEnabledPublisher().sink([&observed](bool value) { observed.push_back(value); });
    store->setEnabled(true);
    EXPECT_TRUE(defaults.writes().empty());
    store->setEnabled(false);
    EXPECT_EQ(defaults.boolValue(HistoryStore::enabledKey), false);
    EXPECT_EQ(observed, (std::vector<bool>{true, false}));
}

TEST_F(EncryptedWritingHistoryStoreTest, SwitchedOffNothingIsRecordedOrHandedOutButTheHistoryStays)
{
    const auto store = makeStore();
    store->record(sample("a sentence that is long enough", "mail", 1));
    store->setEnabled(false);
    store->record(sample("another sentence long enough", "mail", 2));
    const WritingHistoryQuery query{std::nullopt, 4, 1200, 1, std::nullopt};
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_TRUE(store->recentSamples(query).empty());

    store->setEnabled(true);
    EXPECT_EQ(store->recentSamples(query), (std::vector<std::string>{"a sentence that is long enough"}));
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(makeStore()->entries().size(), 1u);
}

TEST_F(EncryptedWritingHistoryStoreTest, RecordTrimsMergesTheSameTextOfOneApplicationAndSaves)
{
    const auto store = makeStore();
    store->record(sample("  exactly twenty chars \n", "mail", 1));
    store->record(sample("nineteen characters", "mail", 2));
    store->record(sample("a second sample text here", "mail", 3));
    store->record(sample("exactly twenty chars", std::nullopt, 4));
    store->record(sample("exactly twenty chars", "notes", 5));
    store->record(sample("exactly twenty chars", "mail", 6));

    const std::vector<WritingHistorySample> expected = {
        sample("exactly twenty chars", "mail", 6), sample("a second sample text here", "mail", 3),
        sample("exactly twenty chars", std::nullopt, 4), sample("exactly twenty chars", "notes", 5)};
    EXPECT_EQ(store->entries(), expected);
    ASSERT_TRUE(store->flush());

    // Compact JSON, without the key of an absent application; readable by the owner only.
    EXPECT_EQ(openedFile()[2], (Json{{"text", "exactly twenty chars"}, {"createdAt", 4.0}}));
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_EQ(makeStore()->entries(), expected);
    EXPECT_TRUE(problems.empty());
}

TEST_F(EncryptedWritingHistoryStoreTest, SecretsAreRedactedBeforeTheyAreKept)
{
    const auto store = makeStore();
    store->record(sample("please charge card 4111 1111 1111 1111 for the order", "shop", 1));
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].text.find("4111"), std::string::npos);
    EXPECT_NE(store->entries()[0].text.find("redacted credential"), std::string::npos);
}

TEST_F(EncryptedWritingHistoryStoreTest, PastFiveHundredOnlyTheNewestAreKeptNewestFirst)
{
    std::vector<WritingHistorySample> stored;
    for (int index = 0; index < 500; ++index) {
        // Dates out of order, the oldest (0) in the middle.
        stored.push_back(sample("history sample number " + std::to_string(index), "mail", (index * 7) % 500));
    }
    writeFile(foundation::crypto::seal(*personalizationJson::encodedList(stored), key));
    const auto store = makeStore();
    ASSERT_EQ(store->entries(), stored);

    store->record(sample("the five hundred and first", "mail", 1000));
    ASSERT_EQ(store->entries().size(), 500u);
    EXPECT_EQ(store->entries().front().text, "the five hundred and first");
    EXPECT_TRUE(std::is_sorted(store->entries().begin(), store->entries().end(),
                               [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; }));
    EXPECT_EQ(store->entries().back().createdAt.timeIntervalSinceReferenceDate(), 1.0);

    store->record(sample("the one after the cut", "mail", 2000));
    EXPECT_EQ(store->entries().front().text, "the one after the cut");
    EXPECT_EQ(store->entries().back().createdAt.timeIntervalSinceReferenceDate(), 2.0);
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(makeStore()->entries(), store->entries());
}

TEST_F(EncryptedWritingHistoryStoreTest, AnUnreadableFileIsKeptAsideAndReportedWithoutItsText)
{
    const std::string secretText = "private words of the user";
    const Bytes good =
        foundation::crypto::seal(bytesOf(Json::array({{{"text", secretText}, {"createdAt", 1}}}).dump()), key);
    Bytes tampered = good;
    tampered[20] ^= 0x01;
    const struct {
        const char* name;
        Bytes contents;
    } cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + 20)},
        {"tampered", tampered},
        {"other key", foundation::crypto::seal(bytesOf("[]"), SymmetricKey::random())},
        {"not JSON", foundation::crypto::seal(bytesOf("not json"), key)},
        {"missing date", foundation::crypto::seal(bytesOf(Json::array({{{"text", secretText}}}).dump()), key)},
    };
    for (const auto& testCase : cases) {
        std::filesystem::remove_all(folder);
        problems.clear();
        writeFile(testCase.contents);

        const auto store = makeStore();
        EXPECT_TRUE(store->entries().empty()) << testCase.name;
        ASSERT_EQ(store->setAsideFile(), folder / "writing-history.sealed.v1.unreadable") << testCase.name;
        EXPECT_EQ(files::readFile(*store->setAsideFile()), testCase.contents) << testCase.name;
        ASSERT_EQ(problems.size(), 1u) << testCase.name;
        EXPECT_EQ(problems[0].find(secretText), std::string::npos);

        store->record(sample("a fresh start of the history", std::nullopt, 2));
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(makeStore()->entries().size(), 1u) << testCase.name;
    }

    // A second unreadable file does not replace the first one kept aside.
    writeFile(bytesOf("garbage"));
    EXPECT_EQ(makeStore()->setAsideFile(), folder / "writing-history.sealed.v1.unreadable.2");
}

TEST_F(EncryptedWritingHistoryStoreTest, WithoutAKeyAtStartTheFileIsLeftAloneAndChangesStayInMemory)
{
    makeStore()->record(sample("a sample sealed earlier on", "mail", 1));
    const Bytes before = files::readFile(file());

    const auto store = makeStore(std::nullopt);
    EXPECT_TRUE(store->entries().empty());
    store->record(sample("a sample that cannot be saved", "mail", 2));
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(files::readFile(file()), before);
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_FALSE(store->setAsideFile());

    EXPECT_EQ(makeStore()->entries(), (std::vector{sample("a sample sealed earlier on", "mail", 1)}));
}

TEST_F(EncryptedWritingHistoryStoreTest, TheKeyIsARandomKeyOfItsOwnInTheCredentialStore)
{
    platform::InMemoryKeychain keychain;
    testing::RecordingUserDefaults credentialDefaults;
    const SecureCredentialStore credentials(keychain, credentialDefaults);

    const std::optional<SymmetricKey> first = HistoryStore::makeEncryptionKeyProvider(credentials)();
    ASSERT_TRUE(first);
    EXPECT_EQ(HistoryStore::makeEncryptionKeyProvider(credentials)(), first);
    EXPECT_EQ(credentials.read("writing-history-sealing-key"), Bytes(first->bytes().begin(), first->bytes().end()));
    EXPECT_NE(LocalPersonalizationStore::makeEncryptionKeyProvider(credentials, true)(), first);
}

TEST_F(EncryptedWritingHistoryStoreTest, SamplesAreSealedAndWrittenOffTheMainThreadOnceATurnAndInOrder)
{
    std::mutex mutex;
    std::vector<std::thread::id> keyThreads;
    const auto store = std::make_unique<HistoryStore>(
        defaults,
        [&] {
            std::lock_guard lock(mutex);
            keyThreads.push_back(std::this_thread::get_id());
            return std::optional(key);
        },
        folder);
    store->record(sample("the first sample of a burst", "mail", 1));
    store->record(sample("the second sample of a burst", "mail", 2));
    EXPECT_FALSE(std::filesystem::exists(file())) << "record() returns before anything is written";
    executor.runUntilIdle();
    store->record(sample("a sample of the next turn", "mail", 3));
    executor.runUntilIdle();
    ASSERT_TRUE(store->flush());

    EXPECT_EQ(keyThreads.size(), 2u) << "one sealing per turn";
    for (const std::thread::id thread : keyThreads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(openedFile().size(), 3u) << "the later state landed last";
}

TEST_F(EncryptedWritingHistoryStoreTest, AWriteWithoutAKeyIsReportedOnceAndTheNextSampleTriesAgain)
{
    std::atomic<bool> keyAvailable = false;
    const auto store = std::make_unique<HistoryStore>(
        defaults, [&] { return keyAvailable ? std::optional(key) : std::nullopt; }, folder,
        [this](const std::string& message) { problems.push_back(message); });
    store->record(sample("a sample while the keyring is locked", "mail", 1));
    EXPECT_FALSE(store->flush());
    store->record(sample("another sample while it is locked", "mail", 2));
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file()));

    keyAvailable = true;
    store->record(sample("a sample once it is unlocked", "mail", 3));
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(makeStore()->entries().size(), 3u);
    EXPECT_EQ(problems.size(), 1u);
}

// The keyring as a desktop may have it while the user types: the sealing key is never asked
// for (no prompt may take the keyboard), the samples wait in memory, the problem is published for
// the menu, and the user's own choice to open the keyring writes what waited.
class HistoryWithAKeyringOutOfReachTest : public EncryptedWritingHistoryStoreTest {
protected:
    std::unique_ptr<HistoryStore> open()
    {
        return std::make_unique<HistoryStore>(defaults, HistoryStore::makeEncryptionKeyProvider(credentials, access),
                                              folder,
                                              [this](const std::string& message) { problems.push_back(message); });
    }
    // The user's choice in the menu; the prompt's answer comes from the keychain's script.
    bool openKeyring()
    {
        std::optional<bool> opened;
        [](std::shared_ptr<KeyringAccess> keyring, std::optional<bool>& result) -> foundation::Task<void> {
            result = co_await keyring->open();
        }(access, opened);
        EXPECT_TRUE(executor.runUntil([&] { return opened.has_value(); }));
        return opened.value_or(false);
    }
    std::vector<std::string> storedTexts()
    {
        std::vector<std::string> texts;
        const HistoryStore reopened(defaults, HistoryStore::makeEncryptionKeyProvider(credentials), folder);
        for (const WritingHistorySample& entry : reopened.entries()) {
            texts.push_back(entry.text);
        }
        std::ranges::sort(texts);
        return texts;
    }

    platform::InMemoryKeychain keychain;
    testing::RecordingUserDefaults credentialDefaults;
    const std::shared_ptr<const SecureCredentialStore> credentialStore =
        std::make_shared<SecureCredentialStore>(keychain, credentialDefaults);
    const SecureCredentialStore& credentials = *credentialStore;
    // The prompt is answered on the spot: the script decides.
    const std::shared_ptr<KeyringAccess> access =
        KeyringAccess::create(credentialStore, [](std::function<void()> work) { work(); });
    std::shared_ptr<HistoryStore> store;
    const foundation::Subscription opened = access->onOpened([this] {
        if (store) {
            store->keyringOpened();
        }
    });
};

TEST_F(HistoryWithAKeyringOutOfReachTest, SamplesWaitWithoutAPromptAndAreWrittenOnceTheUserOpensTheKeyring)
{
    const struct {
        const char* name;
        bool locked;
        bool missing;
        KeyringProblem problem;
    } cases[] = {{"locked", true, false, KeyringProblem::locked},
                 {"no default keyring", false, true, KeyringProblem::missing}};
    for (const auto& keyring : cases) {
        SCOPED_TRACE(keyring.name);
        std::filesystem::remove_all(folder);
        credentials.deleteValue(HistoryStore::sealingKeyCredentialName);
        keychain.setPromptsDeclined(false);
        keychain.setLocked(keyring.locked);
        keychain.setMissing(keyring.missing);
        const int promptsBefore = keychain.promptCount();
        store = open();
        for (const double at : {1.0, 2.0, 3.0}) {
            store->record(sample("typed while the keyring is out of reach, " + std::to_string(at), "mail", at));
            executor.runUntilIdle();
            EXPECT_FALSE(store->flush());
        }
        executor.runUntilIdle();
        EXPECT_EQ(keychain.promptCount(), promptsBefore) << "typing never asks";
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_EQ(access->problem().value(), keyring.problem);

        // The user declines the desktop's prompt: nothing changes, and typing still asks nothing.
        keychain.setPromptsDeclined(true);
        EXPECT_FALSE(openKeyring());
        EXPECT_EQ(keychain.promptCount(), promptsBefore + 1);
        store->record(sample("typed after declining to open the keyring", "mail", 4));
        EXPECT_FALSE(store->flush());
        EXPECT_EQ(keychain.promptCount(), promptsBefore + 1);
        EXPECT_EQ(access->problem().value(), keyring.problem);

        keychain.setPromptsDeclined(false);
        EXPECT_TRUE(openKeyring());
        EXPECT_EQ(keychain.promptCount(), promptsBefore + 2);
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(access->problem().value(), std::nullopt);
        EXPECT_EQ(storedTexts().size(), 4u) << "every sample that waited";
        store.reset();
    }
}

TEST_F(HistoryWithAKeyringOutOfReachTest, AHistoryLeftUnreadAtStartIsReadAndJoinedOnceTheUserOpensTheKeyring)
{
    store = open();
    store->record(sample("written in an earlier session", "mail", 1));
    store->record(sample("the same text typed again later", "notes", 2));
    ASSERT_TRUE(store->flush());
    store.reset();
    const Bytes before = files::readFile(file());

    keychain.setLocked(true);
    store = open();
    EXPECT_TRUE(store->entries().empty());
    store->record(sample("typed while the keyring is locked", "mail", 3));
    store->record(sample("the same text typed again later", "notes", 4));
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(files::readFile(file()), before) << "a file that could not be read is never overwritten";
    EXPECT_EQ(keychain.promptCount(), 0);

    EXPECT_TRUE(openKeyring());
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(storedTexts(),
              (std::vector<std::string>{"the same text typed again later", "typed while the keyring is locked",
                                        "written in an earlier session"}));
    const auto again = std::ranges::find(store->entries(), std::string("the same text typed again later"),
                                         &WritingHistorySample::text);
    ASSERT_NE(again, store->entries().end());
    EXPECT_EQ(again->createdAt, foundation::WallTime::fromTimeIntervalSinceReferenceDate(4));
}

}  // namespace
}  // namespace quillora
