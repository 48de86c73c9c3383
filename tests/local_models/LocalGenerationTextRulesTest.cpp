#include "local_models/LocalGenerationTextRules.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using Mode = SuggestionContextMode;

TEST(LocalGenerationTextRulesTest, FoldingAndLeadingRun)
{
    EXPECT_EQ(lowercasedAlphanumericFold("E-Mail Me, 2\u00C9!"), "emailme2\u00E9");
    EXPECT_EQ(lowercasedAlphanumericFold("?!"), "");
    EXPECT_EQ(leadingAlphanumericRun("xSomething else"), "xSomething");
    EXPECT_EQ(leadingAlphanumericRun(" word"), "");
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
    };
    for (const auto& [text, before, mode, expected] : cases) {
        EXPECT_EQ(joinsWordAcrossApostropheOrHyphen(text, before, mode), expected) << text << " after " << before;
    }
}

}  // namespace
}  // namespace quillora
