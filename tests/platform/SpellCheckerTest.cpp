#include "platform/SpellChecker.h"

#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedSpellChecker.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillora::platform {
namespace {

using Call = ScriptedSpellChecker::Call;
using Range = SpellChecker::Range;

class SpellCheckerTest : public ::testing::Test {
protected:
    SpellCheckerTest() { checker.addWords("en_US", {"hello", "help", "helmet", "world", "don't"}); }

    foundation::VirtualTimeExecutor executor;
    ScriptedSpellChecker checker;
};

TEST_F(SpellCheckerTest, FindsTheFirstMisspellingFromTheStartInUtf16Units)
{
    // The emoji takes two UTF-16 units; numbers and punctuation are not spelled.
    const std::string text = "\U0001F600 Hello 42 helo, wrld don't";
    EXPECT_EQ(checker.checkSpelling(text, 0, "en_US", 1), (Range{12, 4}));
    EXPECT_EQ(checker.checkSpelling(text, 13, "en_US", 1), (Range{18, 4}));
    EXPECT_EQ(checker.checkSpelling(text, 19, "en_US", 1), std::nullopt);  // no wrapping around
    EXPECT_EQ(checker.checkSpelling("hello world", 0, "en_US", 1), std::nullopt);
    EXPECT_EQ(checker.checkSpelling("hello", 6, "en_US", 1), std::nullopt);  // start past the end
}

TEST_F(SpellCheckerTest, AsksAboutTheWordOfTheRangeInTheResolvedLanguage)
{
    checker.setGuesses("helo", {"hello", "help"});
    checker.setCorrection("helo", "hello");
    const std::string text = "\u00E9 helo";
    EXPECT_EQ(checker.guesses({2, 4}, text, "", 1), (std::vector<std::string>{"hello", "help"}));
    EXPECT_EQ(checker.correction({2, 4}, text, "en-US", 1), "hello");
    EXPECT_EQ(checker.completions({2, 3}, text, "en_US", 1), (std::vector<std::string>{"help", "hello", "helmet"}));
    EXPECT_EQ(checker.calls(),
              (std::vector<Call>{
                  {"guesses", "helo", "en_US"}, {"correction", "helo", "en_US"}, {"completions", "hel", "en_US"}}));

    // Ranges past the end, or empty, get no answer and do not reach the checker.
    EXPECT_EQ(checker.guesses({2, 5}, text, "", 1), std::nullopt);
    EXPECT_EQ(checker.completions({6, 0}, text, "", 1), std::nullopt);
    EXPECT_EQ(checker.calls().size(), 3u);
}

TEST_F(SpellCheckerTest, UnavailableLanguageGivesNoAnswerRatherThanMisspellings)
{
    EXPECT_EQ(checker.availableLanguages(), std::vector<std::string>{"en_US"});
    EXPECT_EQ(checker.checkSpelling("bonjour le monde", 0, "fr", 1), std::nullopt);
    EXPECT_EQ(checker.completions({0, 3}, "bon", "fr", 1), std::nullopt);
    EXPECT_EQ(checker.guesses({0, 3}, "bon", "fr", 1), std::nullopt);
    EXPECT_EQ(checker.correction({0, 3}, "bon", "fr", 1), std::nullopt);

    ScriptedSpellChecker withoutDictionaries("");
    EXPECT_EQ(withoutDictionaries.language(), "");
    EXPECT_EQ(withoutDictionaries.checkSpelling("helo", 0, "", 1), std::nullopt);
    EXPECT_TRUE(withoutDictionaries.calls().empty());
}

TEST_F(SpellCheckerTest, DocumentTagsAreUnique)
{
    const SpellChecker::DocumentTag first = checker.uniqueSpellDocumentTag();
    EXPECT_NE(first, checker.uniqueSpellDocumentTag());
}

TEST_F(SpellCheckerTest, CallsOffTheMainThreadAreRefused)
{
    std::optional<Range> answer = Range{};
    // Debug builds abort on the call; release builds refuse it without asking the checker.
    EXPECT_DEBUG_DEATH(std::thread([&] { answer = checker.checkSpelling("helo", 0, "en_US", 1); }).join(),
                       "called off the main thread");
#ifdef NDEBUG
    EXPECT_EQ(answer, std::nullopt);
    std::thread([&] { EXPECT_TRUE(checker.availableLanguages().empty()); }).join();
    EXPECT_EQ(checker.refusedCallCount(), 2u);
    EXPECT_TRUE(checker.calls().empty());
#endif
    EXPECT_EQ(checker.checkSpelling("helo", 0, "en_US", 1), (Range{0, 4}));
}

TEST_F(SpellCheckerTest, SharedCheckerCanBeReplacedForAScope)
{
    {
        SpellChecker::Install install(checker);
        EXPECT_EQ(&SpellChecker::shared(), &checker);
    }
    EXPECT_THROW(SpellChecker::shared(), ServiceNotInstalled);
}

}  // namespace
}  // namespace quillora::platform
