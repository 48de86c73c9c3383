#include "personalization/PersonalContextTextChecks.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(PersonalContextTextChecks, LastLineIsTheTextAfterTheLastLineBreak)
{
    EXPECT_EQ(lastLine("one line"), "one line");
    EXPECT_EQ(lastLine("first\r\nsecond"), "second");
    EXPECT_EQ(lastLine("first\u2028second"), "second");
    EXPECT_EQ(lastLine("first\n"), "");
    EXPECT_EQ(lastLine(""), "");
}

TEST(PersonalContextTextChecks, LineTests)
{
    struct Case {
        std::string text;
        bool comment, assignment, markdown;
    };
    const std::vector<Case> cases{
        {"  // note", true, false, false},
        {"\t# heading", true, false, false},
        {"\"\"\"doc", true, false, false},
        {"''' doc", true, false, false},
        {"<!-- hidden", true, false, false},
        {"plain words", false, false, false},
        {"export PATH=/usr/bin  ", false, true, false},
        {"NAME=\"two words\"", false, true, false},
        {"x = 1", false, false, false},
        {"use `grep", false, false, true},
        {"use `grep` here", false, false, false},
        {"see [docs](https://exa", false, false, true},
        {"see [docs](a b", false, false, false},
        {"![alt text", false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCommentLine(c.text), c.comment) << c.text;
        EXPECT_EQ(endsWithEnvironmentAssignment(c.text), c.assignment) << c.text;
        EXPECT_EQ(endsInsideMarkdownLinkOrCode(c.text), c.markdown) << c.text;
    }
}

}  // namespace
}  // namespace quillora
