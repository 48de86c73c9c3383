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

}  // namespace
}  // namespace quillora
