#include "output/CurrentWordTypoGuard.h"

#include "foundation/VirtualTimeExecutor.h"
#include "output/NoopWordRecognizer.h"
#include "output/SystemWordRecognizer.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillora {
namespace {

using Words = std::set<std::string>;

TEST(CurrentWordTypoGuardTest, CurrentWordIsTheWordTheTextEndsWith)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"I don\u2019t-", "don\u2019t"},
        {"hello ", ""},
        {"abc123", ""},  // a digit ends the walk
        {"say 'quoted'", "quoted"},  // marks at both ends go
        {"a \u2019'-word-'\u2019", "word"},
        {"see you tomorr", "tomorr"},
        {"na\u00EFve caf\u00E9", "caf\u00E9"},
        {"--", ""},
        {"", ""},
    };
    for (const auto& [text, word] : cases) {
        EXPECT_EQ(CurrentWordTypoGuard::currentWord(text), word) << text;
    }
}

TEST(CurrentWordTypoGuardTest, WordSetHoldsEveryWordLowerCased)
{
    const std::vector<std::pair<std::string_view, Words>> cases = {
        {"Hello, world's-best!", {"hello", "world's-best"}},
        {"one -- two", {"one", "two"}},  // a run of hyphens adds nothing
        {"Don\u2019t DON\u2019T 42", {"don\u2019t"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(CurrentWordTypoGuard::wordSet(text), words) << text;
    }
}

TEST(CurrentWordTypoGuardTest, CheckableWordsAreLowerCaseLettersAtLeastThree)
{
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"it's", true},  {"don\u2019t", true}, {"well-known", true}, {"\u00FCber", true},  {"ab", false},
        {"a-b'", false}, {"Hello", false},     {"ab1c", false},      {"two words", false}, {"", false},
    };
    for (const auto& [word, checkable] : cases) {
        EXPECT_EQ(CurrentWordTypoGuard::isCheckableWord(word), checkable) << word;
    }
}

TEST(CurrentWordTypoGuardTest, EnabledOnlyWithARecognizerOutsideCodeLikeModes)
{
    const auto recognizer = std::make_shared<const SystemWordRecognizer>();
    for (const SuggestionContextMode mode : allCases<SuggestionContextMode>) {
        const bool codeLike =
            mode == SuggestionContextMode::codeEditor || mode == SuggestionContextMode::codeEditorSidebarChat ||
            mode == SuggestionContextMode::codeCommentDocstring || mode == SuggestionContextMode::terminalAIPrompt;
        EXPECT_EQ(CurrentWordTypoGuard::make(recognizer, mode, "teh", "", "en", std::nullopt)->enabled, !codeLike)
            << toRawValue(mode);
    }

    const auto withoutRecognizer = CurrentWordTypoGuard::make(nullptr, SuggestionContextMode::generalWriting, "teh", "",
                                                              std::nullopt, std::nullopt);
    EXPECT_FALSE(withoutRecognizer->enabled);
    EXPECT_NE(dynamic_cast<const NoopWordRecognizer*>(withoutRecognizer->recognizer.get()), nullptr);
}

TEST(CurrentWordTypoGuardTest, TakesTheWordsAroundTheCaret)
{
    const auto guard = CurrentWordTypoGuard::make(std::make_shared<const SystemWordRecognizer>(),
                                                  SuggestionContextMode::emailReply, "Thanks for the Meet",
                                                  " about Q3, Anna's notes", "en-US", std::nullopt);
    EXPECT_EQ(guard->stem, "Meet");
    EXPECT_EQ(guard->contextWords, (Words{"thanks", "for", "the", "meet", "about", "q", "anna's", "notes"}));
    EXPECT_EQ(guard->language, "en-US");
    EXPECT_EQ(guard->heal, "");
    EXPECT_TRUE(guard->cache.empty());
}

TEST(CurrentWordTypoGuardTest, CompletedWordIsTheStemWithTheWordThePieceClosed)
{
    struct Case {
        std::string_view heal;
        std::string_view previous;
        std::string_view current;
        std::optional<std::string> word;
    };
    const std::vector<Case> cases = {
        {"", "", " cat", std::nullopt},  // the piece starts a new word
        {"", "", "re cat", "tehre"},         {"", "r", "re,", "tehre"},
        {"", "re", "re", std::nullopt},  // the word is still open
        {"", "re ", "re cat", std::nullopt},  // the word was closed before this piece
        {"", "", "", std::nullopt},          {"teh", "teh", "tehre cat", "tehre"},  // the healed text is stripped first
        {"teh", "", "re cat", "tehre"},  // texts that do not start with it stay as they are
    };
    for (const Case& c : cases) {
        const auto guard = CurrentWordTypoGuard::make(std::make_shared<const SystemWordRecognizer>(),
                                                      SuggestionContextMode::generalWriting, "I saw teh", "", "en",
                                                      std::string(c.heal));
        EXPECT_EQ(guard->completedWord(c.previous, c.current), c.word)
            << "heal '" << c.heal << "', '" << c.previous << "' then '" << c.current << "'";
    }
}

TEST(CurrentWordTypoGuardTest, TeardownRunsOnTheMainThread)
{
    foundation::VirtualTimeExecutor executor;
    const auto recognizer = std::make_shared<const SystemWordRecognizer>();
    auto guard =
        CurrentWordTypoGuard::make(recognizer, SuggestionContextMode::generalWriting, "teh", "", "en", std::nullopt);
    std::thread([last = std::move(guard)]() mutable { last.reset(); }).join();
    EXPECT_EQ(recognizer.use_count(), 2);  // still held by the guard, whose teardown waits
    executor.runUntilIdle();
    EXPECT_EQ(recognizer.use_count(), 1);

    guard =
        CurrentWordTypoGuard::make(recognizer, SuggestionContextMode::generalWriting, "teh", "", "en", std::nullopt);
    guard.reset();  // on the main thread: at once
    EXPECT_EQ(recognizer.use_count(), 1);
}

}  // namespace
}  // namespace quillora
