#include "core/WritingStyleRules.h"

#include <gtest/gtest.h>

#include "foundation/Text.h"

namespace quillora {
namespace {

TEST(WritingStyleRules, SanitizesOneRule)
{
    const struct {
        const char* label;
        std::string rule;
        std::optional<std::string> expected;
    } cases[] = {
        {"only dashes and spaces", " - -- - ", std::nullopt},
        {"empty", "", std::nullopt},
        {"list marker, doubled spaces, line break, trailing blank", "- Keep  it\nshort ", "Keep it short"},
        {"tabs and carriage returns", "\tUse\r\nBritish\u00a0spelling\t", "Use British spelling"},
        {"dashes inside stay", "--Avoid em-dashes--", "Avoid em-dashes"},
        {"credential becomes a placeholder", "Never share sk_live_abcdefghijklmnop in replies",
         "Never share redacted credential in replies"},
        {"assignment keeps its prose", "Sign as Ann; password: hunter2hunter2", "Sign as Ann; redacted credential"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizedWritingStyleRule(c.rule), c.expected) << c.label;
    }
}

TEST(WritingStyleRules, CutsLongRulesToSeventyTwoCharactersAndTrimsAgain)
{
    // 71 letters, a space, then more: the cut leaves a trailing space that goes.
    const std::string rule = std::string(71, 'a') + " " + std::string(8, 'b');
    ASSERT_EQ(rule.size(), 80u);
    EXPECT_EQ(sanitizedWritingStyleRule(rule), std::string(71, 'a'));

    // Characters are user-perceived characters: 80 thumbs with skin tones keep 72 of them.
    std::string thumbs;
    for (int i = 0; i < 80; ++i) {
        thumbs += "\U0001F44D\U0001F3FD";
    }
    const auto cut = sanitizedWritingStyleRule(thumbs);
    ASSERT_TRUE(cut);
    EXPECT_EQ(foundation::text::characterCount(*cut), 72u);
}

TEST(WritingStyleRules, ListDropsEmptiesAndCaseInsensitiveDuplicatesAndKeepsTen)
{
    EXPECT_EQ(sanitizedWritingStyleRules({"Be brief", " - ", "BE BRIEF", "be  brief", "Use  lists"}),
              (std::vector<std::string>{"Be brief", "Use lists"}));
    // Canonically equivalent spellings are duplicates too.
    EXPECT_EQ(sanitizedWritingStyleRules({"Caf\u00e9 tone", "CAFE\u0301 TONE"}),
              std::vector<std::string>{"Caf\u00e9 tone"});

    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.push_back("Rule " + std::to_string(i));
    }
    const auto kept = sanitizedWritingStyleRules(twelve);
    EXPECT_EQ(kept, std::vector<std::string>(twelve.begin(), twelve.begin() + 10));
    EXPECT_TRUE(sanitizedWritingStyleRules({}).empty());
}

TEST(WritingStyleRules, ARuleThatWouldBeCutOrNotKeptIsRefusedWithItsReasonBeforeItIsAdded)
{
    std::vector<std::string> nine;
    for (int index = 1; index <= 9; ++index) {
        nine.push_back("Rule " + std::to_string(index));
    }
    std::vector<std::string> ten = nine;
    ten.emplace_back("Rule 10");
    const std::string seventyTwo(72, 'a');
    const struct {
        const char* label;
        std::string rule;
        std::vector<std::string> rules;
        std::optional<std::string> expected;
    } cases[] = {
        {"72 characters", seventyTwo, {}, std::nullopt},
        // Counted as the rule is kept: blank runs and list markers take no room.
        {"72 characters once its blanks collapse",
         "- " + std::string(36, 'a') + "    " + std::string(35, 'a'),
         {},
         std::nullopt},
        {"73 characters",
         seventyTwo + "b",
         {},
         "A rule can have at most 72 characters; this one has 73. Shorten it to add it."},
        {"300 characters",
         std::string(300, 'x'),
         {},
         "A rule can have at most 72 characters; this one has 300. Shorten it to add it."},
        {"the tenth rule", "Use active voice", nine, std::nullopt},
        {"an eleventh rule", "Use active voice", ten,
         "There are 10 rules already, the most there can be. Remove one to add another."},
        {"a stored rule again, in other letters", "RULE 3", ten, std::nullopt},
        {"nothing", "  - ", ten, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writingStyleRuleProblem(c.rule, c.rules), c.expected) << c.label;
    }
    EXPECT_EQ(writingStyleRuleCharacterCount(" -  Keep  it\nshort "), 13u);
}

}  // namespace
}  // namespace quillora
