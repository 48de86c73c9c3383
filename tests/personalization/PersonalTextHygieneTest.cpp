#include <gtest/gtest.h>

#include "core/FocusedInputContext.h"
#include "personalization/PersonalTextHygiene.h"
#include "text/TextShapePredicates.h"

namespace quillora {
namespace {

FocusedInputContext contextIn(std::string bundleIdentifier, std::string precedingText,
                              std::string applicationName = "App")
{
    FocusedInputContext context;
    context.bundleIdentifier = std::move(bundleIdentifier);
    context.applicationName = std::move(applicationName);
    context.precedingText = std::move(precedingText);
    return context;
}

TEST(PersonalTextHygieneTest, CollapsesWhitespaceAndFindsTheLastLine)
{
    EXPECT_EQ(collapseWhitespace("  a \t\n b  c \n"), "a b c");
    EXPECT_EQ(lastLine("one\r\ntwo"), "two");
    EXPECT_EQ(lastLine("one\n"), "");
    EXPECT_EQ(lastLine("single"), "single");
    EXPECT_EQ(lastLine("first\u2028second"), "second");
}

TEST(PersonalTextHygieneTest, LineTestsForCommentsAssignmentsAndMarkdown)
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

TEST(PersonalTextHygieneTest, DecidesWherePersonalContextIsAllowed)
{
    struct Case {
        std::string bundle;
        std::string preceding;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"com.apple.mail", "Dear team, thanks for", true},
        {"com.apple.Terminal", "Dear team, thanks for", false},
        {"com.apple.mail", "see www.example", false},
        {"com.apple.mail", "mail me at anna@exam", false},
        {"com.apple.mail", "open mailto:anna", false},
        {"com.apple.mail", "look in ~/Documents/no", false},
        {"com.apple.mail", "this and/or", false},
        {"com.apple.mail", "set API_KEY=abc", false},
        {"com.apple.mail", "$ git commit", false},
        {"com.apple.mail", "I will git commit", true},
        {"com.apple.mail", "Find the answer", false},
        {"com.apple.mail", "we meet at 10:30", false},
        {"com.apple.mail", "we meet at 10:30 tomorrow", false},
        {"com.apple.mail", "call `foo", false},
        {"com.apple.mail", "call `foo` and", true},
        {"com.apple.mail", "see [docs](http", false},
        {"com.apple.mail", "```\ncode\nmore text", false},
        {"com.apple.mail", "```\r\ncode\r\n```\r\nprose", true},
        {"com.microsoft.VSCode", "// explain the", true},
        {"com.microsoft.VSCode", "let x = value", false},
        {"org.example.zedit", "plain text", false},
        {"com.apple.dt.Xcode", "# heading", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPersonalContextAllowed(contextIn(c.bundle, c.preceding)), c.allowed)
            << c.bundle << " | " << c.preceding;
    }
}

TEST(PersonalTextHygieneTest, NormalizesAcceptedTextIntoAPhrase)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Hello,   world!  ", "Hello, world"},         {"ok", ""}, {"...", ""}, {"(a)", "a"},
        {std::string(100, 'x'), std::string(90, 'x')},
    };
    for (const auto& [accepted, phrase] : cases) {
        EXPECT_EQ(normalizedLearnedPhrase(accepted), phrase) << accepted;
    }
}

TEST(PersonalTextHygieneTest, RefusesSensitivePhrases)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"", true},
        {"visit www.example.com today", true},
        {"write to anna@example.com", true},
        {"stored in /usr/local", true},
        {"TOKEN=abc", true},
        {"card 4111 1111 1111 1111", true},
        {"git push origin", true},
        {"`open span", true},
        {"```swift", true},
        {"see you tomorrow", false},
    };
    for (const auto& [phrase, sensitive] : cases) {
        EXPECT_EQ(containsSensitiveToken(phrase), sensitive) << phrase;
    }
}

}  // namespace
}  // namespace quillora
