#include "prompting/PromptTextHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

TEST(PromptTextHelpersTest, FindsEndOfTurnMarkersAnywhereExactlyAsWritten)
{
    const struct {
        std::string text;
        bool found;
    } cases[] = {
        {"Thanks!<|eot_id|>", true}, {"half <end_of_turn> and more", true},
        {"<|im_end|>", true},        {"a<|endoftext|>", true},
        {"x <|end_of_text|>", true}, {"<|end|>\n", true},
        {"a < b and c > d", false},  {"<|IM_END|>", false},
        {"<|im_end", false},         {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containsEndOfTurnMarker(c.text), c.found) << c.text;
    }
}

TEST(PromptTextHelpersTest, RecognisesACapitalisedWordInTheMiddleOfASentence)
{
    const struct {
        std::string text;
        bool result;
    } cases[] = {
        {"We met Anna", true},
        {"He said, Anna", true},
        {"We met McDonald", true},
        {"Dear team,\n\tAnna", true},
        {"We met \u00C9lodie", true},
        {"We met E\u0301lodie", true},  // a combining accent stays with its letter
        {"We met Anna.", false},  // the full stop belongs to the word
        {"Anna", false},  // nothing before the word
        {"   Anna", false},
        {"He said. Anna", false},  // a sentence ends before the word
        {"Really?  Anna", false},
        {"Stop!\nAnna", false},
        {"We met NASA", false},  // all capitals
        {"We met A", false},  // one character
        {"We met anna", false},
        {"We met Anna2", false},  // a digit is no letter
        {"We met Anna ", false},  // ends in whitespace
        {"We met Anna\n", false},
        {"We met Anna\u2029", false},
        {"\u6211\u4EEC\u89C1\u4E86 \u5B89\u5A1C", false},  // letters without case are not capitals
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endsWithMidSentenceCapitalizedWord(c.text), c.result) << c.text;
    }
}

TEST(PromptTextHelpersTest, UppercaseLetterCharactersHaveCase)
{
    EXPECT_TRUE(isUppercaseLetterCharacter("A"));
    EXPECT_TRUE(isUppercaseLetterCharacter("\u00C9"));
    EXPECT_TRUE(isUppercaseLetterCharacter("E\u0301"));
    EXPECT_FALSE(isUppercaseLetterCharacter("a"));
    EXPECT_FALSE(isUppercaseLetterCharacter("\u5B89"));
    EXPECT_FALSE(isUppercaseLetterCharacter("1"));
    EXPECT_FALSE(isUppercaseLetterCharacter("!"));
    EXPECT_FALSE(isUppercaseLetterCharacter(""));
}

}  // namespace
}  // namespace quillora
