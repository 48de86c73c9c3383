#include "output/LocalGenerationTextRules.h"
#include "output/LocalGenerationText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using Mode = SuggestionContextMode;

TEST(LocalGenerationTextRulesTest, FoldingAndLeadingRun)
{
    EXPECT_EQ(lowercasedAlphanumericFold("E-Mail Me, 2\u00C9!"), "emailme2\u00E9");
    EXPECT_EQ(lowercasedAlphanumericFold("?!"), "");
    EXPECT_EQ(leadingAlphanumericRun("xSomething else"), "xSomething");
    EXPECT_EQ(leadingAlphanumericRun(" word"), "");
    EXPECT_EQ(alphanumericScalarCount(4, "e\u0301 x-1!"), 4u + 4u);  // the combining accent is a mark
    EXPECT_EQ(alphanumericScalarCount(0, ""), 0u);
}

TEST(LocalGenerationTextRulesTest, LatinAfterCJK)
{
    const std::vector<std::tuple<std::string_view, std::string_view, Mode, bool>> cases = {
        {"hello", "\u65E5\u672C\u8A9E", Mode::generalWriting, true},
        {"(hello", "\u3053\u3093\u306B\u3061\u306F\u3002", Mode::chatMessage, true},  // punctuation is neutral
        {"hello", "\u65E5\u672C\u8A9E ", Mode::generalWriting, false},
        {"\u4E16\u754C", "\u65E5\u672C\u8A9E", Mode::generalWriting, false},
        {"hello", "abc", Mode::generalWriting, false},
        {"\u0434\u0430", "\uD55C\uAD6D", Mode::generalWriting, false},  // Cyrillic is not Latin
        {"hello", "\u65E5\u672C\u8A9E", Mode::aiPrompt, false},
        {"...", "\u65E5\u672C\u8A9E", Mode::generalWriting, false},
    };
    for (const auto& [text, before, mode, expected] : cases) {
        EXPECT_EQ(startsLatinAfterCJKText(text, before, mode), expected) << text << " after " << before;
    }
}

TEST(LocalGenerationTextRulesTest, WordGluedToAnUnexpectedCharacter)
{
    const std::vector<std::tuple<std::string_view, std::string_view, Mode, bool>> cases = {
        {"ld@home", "Hello wor", Mode::generalWriting, true},
        {"n't*", "do", Mode::generalWriting, true},
        {"ld, then", "Hello wor", Mode::generalWriting, false},
        {"ld\u2014then", "Hello wor", Mode::generalWriting, false},
        {"ld2", "Hello wor", Mode::generalWriting, false},
        {"world", "Hello wor", Mode::generalWriting, false},  // the whole text is the word
        {"@home", "Hello wor", Mode::generalWriting, false},  // no word fragment first
        {"ld@home", "Hello ", Mode::generalWriting, false},  // no word before the caret
        {"so.... yes", "", Mode::generalWriting, true},
        {"so...", "", Mode::generalWriting, false},
        {"ld@home", "Hello wor", Mode::codeEditor, false},
        {"", "Hello", Mode::generalWriting, false},
        {"e\u0301t\u00E9=1", "caf", Mode::generalWriting, true},  // a decomposed letter is one letter
    };
    for (const auto& [text, before, mode, expected] : cases) {
        EXPECT_EQ(joinsWordAcrossApostropheOrHyphen(text, before, mode), expected) << text << " after " << before;
    }
}

// The edge cases of the branch rules, one row each.
TEST(LocalGenerationTextRulesTest, EdgeCases)
{
    const std::string chinese = "\u6211\u4EEC\u660E\u5929\u89C1";
    const auto unsafeEverywhereButCode = [](std::string_view candidate) {
        for (const Mode mode : allCases<Mode>) {
            const bool excluded = mode == Mode::codeEditor || mode == Mode::codeEditorSidebarChat ||
                                  mode == Mode::terminalAIPrompt;
            if (joinsWordAcrossApostropheOrHyphen(candidate, "Hello", mode) == excluded) {
                return false;
            }
        }
        return true;
    };
    const auto endsAfterEveryLowercaseLetterButM = [] {
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            if (endsWithCompletedSentence(std::string("plan ") + letter + ".") != (letter != 'm')) {
                return false;
            }
        }
        return true;
    };
    const auto status = [](foundation::Bytes bytes) { return validUTF8PrefixLength(bytes); };
    const auto echoes = [](const char* candidate, const char* before, const char* after) {
        return echoesTextAfterCaret(candidate, before, after, 3, 8);
    };

    const struct {
        const char* name;
        bool holds;
    } cases[] = {
        {"scriptClass: U+00E9 is latin", scriptClass(U'\u00E9') == ScriptClass::latin},
        {"scriptClass: U+1EA1 is latin", scriptClass(U'\u1EA1') == ScriptClass::latin},
        {"scriptClass: U+00D7 is notAlphanumeric", scriptClass(U'\u00D7') == ScriptClass::notAlphanumeric},
        {"scriptClass: U+0410 is otherAlphanumeric", scriptClass(U'\u0410') == ScriptClass::otherAlphanumeric},
        {"scriptClass: 7 is otherAlphanumeric", scriptClass(U'7') == ScriptClass::otherAlphanumeric},
        {"scriptClass: U+D7B0 is otherAlphanumeric", scriptClass(U'\uD7B0') == ScriptClass::otherAlphanumeric},
        {"scriptClass: U+30AB is cjk", scriptClass(U'\u30AB') == ScriptClass::cjk},
        {"scriptClass: U+D55C is cjk", scriptClass(U'\uD55C') == ScriptClass::cjk},

        {"startsLatinAfterCJKText: Latin after Chinese",
         startsLatinAfterCJKText("tomorrow", chinese, Mode::generalWriting)},
        {"startsLatinAfterCJKText: punctuation, then Latin",
         startsLatinAfterCJKText("\u201C, tomorrow", chinese, Mode::generalWriting)},
        {"startsLatinAfterCJKText: not in the code editor",
         !startsLatinAfterCJKText("tomorrow", chinese, Mode::codeEditor)},
        {"startsLatinAfterCJKText: not in an AI prompt", !startsLatinAfterCJKText("tomorrow", chinese, Mode::aiPrompt)},
        {"startsLatinAfterCJKText: never for digits", !startsLatinAfterCJKText("2024", chinese, Mode::generalWriting)},

        {"joinsWordAcrossApostropheOrHyphen: four full stops, every mode but the code ones",
         unsafeEverywhereButCode("wait.... no")},
        {"joinsWordAcrossApostropheOrHyphen: three full stops are fine",
         !joinsWordAcrossApostropheOrHyphen("wait... no", "Hello", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: word then underscore",
         joinsWordAcrossApostropheOrHyphen("ld_value", "Hello wor", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: word then space",
         !joinsWordAcrossApostropheOrHyphen("ld peace", "Hello wor", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: word then digit",
         !joinsWordAcrossApostropheOrHyphen("ld2", "Hello wor", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: word then comma",
         !joinsWordAcrossApostropheOrHyphen("ld, peace", "Hello wor", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: word then U+201D",
         !joinsWordAcrossApostropheOrHyphen("ld\u201D", "Hello wor", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: a leading space is no word",
         !joinsWordAcrossApostropheOrHyphen(" ld_value", "Hello wor", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: after a space, a glued word is fine",
         !joinsWordAcrossApostropheOrHyphen("ld_value", "Hello ", Mode::generalWriting)},
        {"joinsWordAcrossApostropheOrHyphen: after a space, four full stops are not",
         joinsWordAcrossApostropheOrHyphen("so....", "Hello ", Mode::generalWriting)},

        {"endsWithCompletedSentence: ? and a closing quotation mark and a space",
         endsWithCompletedSentence("Did she say why?\u201D ")},
        {"endsWithCompletedSentence: Mr.", !endsWithCompletedSentence("Ask Mr.")},
        {"endsWithCompletedSentence: e.g.", !endsWithCompletedSentence("fruit, e.g.")},
        {"endsWithCompletedSentence: 3.", !endsWithCompletedSentence("step 3.")},
        {"endsWithCompletedSentence: A.", !endsWithCompletedSentence("John A.")},
        {"endsWithCompletedSentence: the empty text", !endsWithCompletedSentence("")},
        {"endsWithCompletedSentence: a lower-case letter and a full stop, but m", endsAfterEveryLowercaseLetterButM()},
        {"endsWithCompletedSentence: a word and a full stop", endsWithCompletedSentence("It works.")},

        {"isGenuineSentenceEnd: the empty text", isGenuineSentenceEnd("")},
        {"isGenuineSentenceEnd: a final letter", isGenuineSentenceEnd("Hello")},
        {"isGenuineSentenceEnd: an abbreviation and a full stop", !isGenuineSentenceEnd("Ask Mr.")},

        {"characterCountWithinFoldedLength: budget 3 over ab c-d", characterCountWithinFoldedLength("ab c-d", 3) == 5},
        {"characterCountWithinFoldedLength: budget 0", characterCountWithinFoldedLength("ab c-d", 0) == 0},

        {"validUTF8PrefixLength: C3", status({0xC3}) == Utf8PrefixLength{0, Utf8PrefixStatus::incomplete}},
        {"validUTF8PrefixLength: 41 C3", status({0x41, 0xC3}) == Utf8PrefixLength{1, Utf8PrefixStatus::incomplete}},
        {"validUTF8PrefixLength: C0 80", status({0xC0, 0x80}).status == Utf8PrefixStatus::invalid},
        {"validUTF8PrefixLength: nothing", status({}) == Utf8PrefixLength{0, Utf8PrefixStatus::complete}},

        {"firstLetterRun: after spaces", firstLetterRun("  hello, world") == FirstLetterRun{"hello", true}},
        {"firstLetterRun: the whole text", firstLetterRun("hello") == FirstLetterRun{"hello", false}},
        {"firstLetterRun: digits only", !firstLetterRun("1234")},

        {"echoesTextAfterCaret: too short a candidate", !echoes("ab", "Say ", "ab cd")},
        {"echoesTextAfterCaret: nothing after the caret", !echoes("something", "Say ", "")},
        {"echoesTextAfterCaret: the text after the caret starts with it",
         echoes("The World", "Say ", "the world is flat")},
        {"echoesTextAfterCaret: it holds a long text after the caret",
         echoes("it is flat today, yes", "Say ", "flat today")},
        {"echoesTextAfterCaret: the caret is not inside a word", !echoes("sandwich", "I like ", "a sandwich")},
        {"echoesTextAfterCaret: inside a word, too short", !echoes("dwid", "Hello wo", "rldwide news")},
        {"echoesTextAfterCaret: the text after the caret opens with no word",
         !echoes("widenews", "Hello wo", " rldwide news")},
        {"echoesTextAfterCaret: found nowhere", !echoes("xyzxyz", "Hello wo", "rldwide news")},
        {"echoesTextAfterCaret: found within the word the caret is in",
         echoes("dwide news", "Hello wo", "rldwide news")},
        {"echoesTextAfterCaret: found past that word", !echoes("wstoday", "Hello wo", "rld news today")},

        {"7 repeatable punctuation marks", repeatablePunctuationCharacters().size() == 7},
        {"20 boundary punctuation marks", boundaryPunctuationCharacters().size() == 20},
        {"16 trailing closers", trailingCloserCharacters().size() == 16},
        {"17 sentence terminators", sentenceTerminatorCharacters().size() == 17},
        {"81 abbreviations", sentenceAbbreviations().size() == 81},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.holds) << c.name;
    }
}

TEST(LocalGenerationTextRulesTest, SetsCompareCharactersUnderCanonicalEquivalence)
{
    // U+037E is canonically the ASCII semicolon, so a look-up of either finds it.
    EXPECT_TRUE(containsCharacter(sentenceTerminatorCharacters(), ";"));
    EXPECT_TRUE(containsCharacter(sentenceTerminatorCharacters(), "\u037E"));
    EXPECT_FALSE(containsCharacter(sentenceTerminatorCharacters(), "."));
    // A mark on a member makes another character.
    EXPECT_FALSE(containsCharacter(repeatablePunctuationCharacters(), ".\u0301"));
    EXPECT_TRUE(containsCharacter(trailingCloserCharacters(), "\u00A0"));
}

// Every rule's answers, in one text, for comparing runs.
std::string answersOfTheRules()
{
    static const char* const texts[] = {
        "Ask Mr.",
        "Did she say why?\u201D ",
        "\u7D42\u308F\u308A\u3002\u300F",
        "fruit, e.g.",
        "wait.... no",
        "Hello wor",
        "ld_value",
        "  hello, world",
        "\u00C9TC.",
        "step 3.",
        "\u6211\u4EEC",
        "tomorrow",
    };
    std::string answers;
    for (const char* text : texts) {
        for (const char* other : texts) {
            answers += joinsWordAcrossApostropheOrHyphen(text, other, Mode::generalWriting) ? 'j' : '-';
            answers += startsLatinAfterCJKText(text, other, Mode::chatMessage) ? 'l' : '-';
            answers += echoesTextAfterCaret(text, other, other, 3, 8) ? 'e' : '-';
        }
        answers += endsWithCompletedSentence(text) ? 's' : '-';
        answers += isGenuineSentenceEnd(text) ? 'g' : '-';
        answers += std::to_string(characterCountWithinFoldedLength(text, 4));
        answers += firstLetterRun(text).value_or(FirstLetterRun{}).word;
        answers += '|';
    }
    return answers;
}

TEST(LocalGenerationTextRulesTest, EightThreadsMakingTheFirstUseGetTheSingleThreadedAnswers)
{
    // A fresh process, so that the character sets and abbreviations are built by the threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int threadCount = 8;
            std::latch start(threadCount);
            std::vector<std::string> answers(threadCount);
            std::vector<std::thread> threads;
            for (int index = 0; index < threadCount; ++index) {
                threads.emplace_back([&, index] {
                    start.arrive_and_wait();
                    answers[index] = answersOfTheRules();
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            const std::string expected = answersOfTheRules();
            for (const std::string& answer : answers) {
                if (answer != expected) {
                    std::exit(1);
                }
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillora
