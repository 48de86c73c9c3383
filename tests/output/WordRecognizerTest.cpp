#include "output/CompositeWordRecognizer.h"
#include "output/CompositionInputModeClassifier.h"
#include "output/NoopWordRecognizer.h"
#include "output/SystemWordRecognizer.h"
#include "personalization/PersonalTermSet.h"

#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedSpellChecker.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using platform::ScriptedSpellChecker;
using Call = ScriptedSpellChecker::Call;
using Terms = std::set<std::string>;

// --- Personal terms ----------------------------------------------------------------------

TEST(PersonalTermSetTest, SplitsRecordsIntoLowerCasedTermsOfTwoOrMoreCharacters)
{
    struct Case {
        std::string text;
        Terms terms;
    };
    const std::vector<Case> cases = {
        {"Dr. O'Neil", {"dr", "o'neil"}},
        {"x", {}},
        {"mp3", {"mp3"}},
        {"O\u2019Neil", {"neil"}},  // the typographic apostrophe separates; "o" is too short
        {"state-of-the-art, ok?", {"state-of-the-art", "ok"}},
        {"CAF\u00C9 cafe\u0301", {"caf\u00E9"}},  // lower-cased, in composed form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(personalTermSet({{.trigger = c.text}}, {}, {}), c.terms) << c.text;
    }
}

TEST(PersonalTermSetTest, TakesEveryTextOfTheThreeRecordKinds)
{
    const Terms terms = personalTermSet({{.trigger = "brb", .replacement = "be right back"}},
                                        {{.term = "Quillora", .aliases = {"QL app", "quill"}}},
                                        {{.phrase = "see you soon"}});
    EXPECT_EQ(terms, (Terms{"brb", "be", "right", "back", "quillora", "ql", "app", "quill", "see", "you", "soon"}));
}

TEST(PersonalTermSetTest, StopsGrowingAtTheLimitKeepingTheFirstTerms)
{
    std::vector<LearnedPhrase> phrases;
    for (std::size_t index = 0; index < kMaxPersonalTerms + 5; ++index) {
        phrases.push_back({.phrase = "term" + std::to_string(index)});
    }
    const Terms terms = personalTermSet({}, {}, phrases);
    EXPECT_EQ(terms.size(), kMaxPersonalTerms);
    EXPECT_TRUE(terms.contains("term" + std::to_string(kMaxPersonalTerms - 1)));
    EXPECT_FALSE(terms.contains("term" + std::to_string(kMaxPersonalTerms)));
}

// --- Composite recognizer ----------------------------------------------------------------

// A system recognizer that records what it is asked and answers from a fixed word list.
struct RecordingRecognizer final : WordRecognizing, SynchronousWordRecognizing {
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
    Terms words;

    bool isValidWord(std::string_view word, std::optional<std::string_view>) const override
    {
        asked->push_back("valid " + std::string(word));
        return words.contains(std::string(word));
    }
    bool hasCompletion(std::string_view prefix, std::optional<std::string_view>) const override
    {
        asked->push_back("completion " + std::string(prefix));
        return false;
    }
    foundation::Task<bool> isValidWordAsync(std::string word, std::optional<std::string> language) const override
    {
        co_return isValidWord(word, language);
    }
};

TEST(CompositeWordRecognizerTest, PersonalTermsAnswerBeforeTheSystemRecognizer)
{
    RecordingRecognizer system;
    system.words = {"hello"};
    const CompositeWordRecognizer recognizer({"zorblat", "caf\u00E9", "n\u0308ab"}, system);

    EXPECT_TRUE(recognizer.isValidWord("Zorblat", "en"));
    EXPECT_TRUE(recognizer.isValidWord("cafe\u0301", std::nullopt));  // canonically equal
    EXPECT_TRUE(recognizer.hasCompletion("Zorb", "en"));
    EXPECT_TRUE(recognizer.hasCompletion("CAF", "en"));
    EXPECT_TRUE(recognizer.hasCompletion("n\u0308", "en"));
    EXPECT_TRUE(system.asked->empty());

    EXPECT_TRUE(recognizer.isValidWord("hello", "en"));
    EXPECT_FALSE(recognizer.isValidWord("", "en"));
    EXPECT_FALSE(recognizer.hasCompletion("", "en"));
    EXPECT_FALSE(recognizer.hasCompletion("cafe", "en"));  // "e" does not begin "é"
    EXPECT_FALSE(recognizer.hasCompletion("n", "en"));  // nor "n" the character "n" + U+0308
    EXPECT_FALSE(recognizer.hasCompletion("zorblatt", "en"));
    EXPECT_EQ(*system.asked, (std::vector<std::string>{"valid hello", "valid ", "completion ", "completion cafe",
                                                       "completion n", "completion zorblatt"}));
}

TEST(CompositeWordRecognizerTest, AsynchronousAnswerAgreesWithTheSynchronousOne)
{
    foundation::VirtualTimeExecutor executor;
    RecordingRecognizer system;
    system.words = {"hello"};
    const CompositeWordRecognizer recognizer({"zorblat"}, system);
    const foundation::Task<bool> personal = recognizer.isValidWordAsync("Zorblat", std::nullopt);
    const foundation::Task<bool> known = recognizer.isValidWordAsync("hello", "en");
    const foundation::Task<bool> unknown = recognizer.isValidWordAsync("helo", "en");
    const foundation::Task<bool> noop = NoopWordRecognizer().isValidWordAsync("helo", "en");
    executor.runUntilIdle();
    EXPECT_TRUE(personal.value());
    EXPECT_TRUE(known.value());
    EXPECT_FALSE(unknown.value());
    EXPECT_TRUE(noop.value());
}

// --- System recognizer -------------------------------------------------------------------

class SystemWordRecognizerTest : public ::testing::Test {
protected:
    SystemWordRecognizerTest()
    {
        checker.addWords("en_US", {"hello", "help", "helmet"});
        checker.addWords("de", {"hallo"});
        checker.addWords("pt_BR", {"ol\u00E1"});
        checker.setGuesses("helo", {"hello", "help"});
    }

    foundation::VirtualTimeExecutor executor;
    ScriptedSpellChecker checker{"en_US"};
    platform::SpellChecker::Install install{checker};
    SystemWordRecognizer recognizer;
};

TEST_F(SystemWordRecognizerTest, ChoosesTheCheckerLanguageWithFallbackToTheBareLanguage)
{
    const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},      {"en_US", "en_US"}, {"en-US", "en_US"},
        {"pt-BR", "pt_BR"},           {"de-AT", "de"},         {"de", "de"},       {"pt", std::nullopt},
        {"fr-FR", std::nullopt},      {"en-GB", std::nullopt},
    };
    for (const auto& [code, language] : cases) {
        EXPECT_EQ(SystemWordRecognizer::spellCheckerLanguage(code), language) << code.value_or("<none>");
    }

    // A code without a language of its own leaves the choice to the checker's current one.
    EXPECT_TRUE(recognizer.isValidWord("hallo", "de-CH"));
    EXPECT_FALSE(recognizer.isValidWord("hallo", "fr"));
    EXPECT_EQ(checker.calls(),
              (std::vector<Call>{{"isCorrectlySpelled", "hallo", "de"}, {"isCorrectlySpelled", "hallo", "en_US"}}));
}

TEST_F(SystemWordRecognizerTest, AnswersFromTheSpellChecker)
{
    EXPECT_TRUE(recognizer.isValidWord("Hello", "en"));
    EXPECT_FALSE(recognizer.isValidWord("helo", "en"));
    EXPECT_TRUE(recognizer.hasCompletion("hel", "en"));
    EXPECT_FALSE(recognizer.hasCompletion("xqz", "en"));
    EXPECT_TRUE(recognizer.hasGuesses("helo", "en"));
    EXPECT_FALSE(recognizer.hasGuesses("xqz", "en"));  // an empty answer

    // Empty words are settled without the checker.
    EXPECT_TRUE(recognizer.isValidWord("", "en"));
    EXPECT_TRUE(recognizer.hasCompletion("", "en"));
    EXPECT_FALSE(recognizer.hasGuesses("", "en"));
    EXPECT_EQ(checker.calls().size(), 6u);
}

TEST_F(SystemWordRecognizerTest, NoAnswerCountsAsHavingACompletionButNoGuesses)
{
    ScriptedSpellChecker withoutCurrentLanguage("xx");  // no word list: every call goes unanswered
    platform::SpellChecker::Install installed(withoutCurrentLanguage);
    EXPECT_TRUE(recognizer.hasCompletion("xqz", std::nullopt));
    EXPECT_FALSE(recognizer.hasGuesses("xqz", std::nullopt));
    EXPECT_TRUE(recognizer.isValidWord("xqz", std::nullopt));
    EXPECT_EQ(withoutCurrentLanguage.calls().size(), 3u);
}

TEST_F(SystemWordRecognizerTest, OffTheMainThreadAnswersWithoutCallingTheChecker)
{
    bool valid = false;
    bool completes = false;
    bool guesses = true;
    std::thread([&] {
        valid = recognizer.isValidWord("helo", "en");
        completes = recognizer.hasCompletion("xqz", "en");
        guesses = recognizer.hasGuesses("helo", "en");
    }).join();
    EXPECT_TRUE(valid);
    EXPECT_TRUE(completes);
    EXPECT_FALSE(guesses);
    EXPECT_TRUE(checker.calls().empty());
    EXPECT_EQ(checker.refusedCallCount(), 0u);

    // A composite recognizer still knows its personal terms there.
    const CompositeWordRecognizer composite({"zorblat"}, recognizer);
    std::thread([&] { completes = composite.hasCompletion("zorb", "en"); }).join();
    EXPECT_TRUE(completes);
}

TEST_F(SystemWordRecognizerTest, AsynchronousAnswerRunsOnTheMainThread)
{
    const foundation::Task<bool> misspelled = recognizer.isValidWordAsync("helo", "en");
    const foundation::Task<bool> spelled = recognizer.isValidWordAsync("help", "en");
    executor.runUntilIdle();
    EXPECT_FALSE(misspelled.value());
    EXPECT_TRUE(spelled.value());
}

// --- Composing input methods ---------------------------------------------------------------

TEST(CompositionInputModeClassifierTest, LooksForKeywordsInsideTheIdentifierIgnoringCase)
{
    const CompositionInputModeClassifier classifier;
    EXPECT_EQ(classifier.composingInputSourceIdentifiers.size(), 11u);
    const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
        {"com.apple.inputmethod.SCIM.ITABC", true},
        {"com.example.PinYin.Simplified", true},
        {"fcitx5:PINYIN", true},
        {"ibus:hangul", true},
        {"com.apple.keylayout.US", false},
        {"xkb:us::eng", false},
        {std::nullopt, false},
    };
    for (const auto& [identifier, composing] : cases) {
        EXPECT_EQ(classifier.isComposingInputSource(identifier), composing) << identifier.value_or("<none>");
    }
    EXPECT_FALSE(CompositionInputModeClassifier{{"anthy"}}.isComposingInputSource("ibus:pinyin"));
}

}  // namespace
}  // namespace quillora
