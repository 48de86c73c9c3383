// The text-shape tests shared by the personal-text checks and the inline assists, run through
// both callers' entry points: where their rules agree the answers must agree, and where the
// rules differ (the assists trim the line and spare a lone comment marker; the personal
// checks also refuse a time stamp followed by one word) each gets its own answer.

#include "text/TextShapePredicates.h"

#include <gtest/gtest.h>

#include "core/FocusedInputContext.h"
#include "output/InlineAssistSuggestionProvider.h"
#include "personalization/PersonalTextHygiene.h"
#include "prompting/ContextModeInference.h"

namespace quillora {
namespace {

TEST(TextShapePredicatesTest, LastLineIsTheTextAfterTheLastLineBreakOfAnyKind)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"single", "single"},
        {"one\n", ""},
        {"one\r\ntwo", "two"},
        {"one\r\n", ""},
        {"one\rtwo", "two"},
        {"first\u2028second", "second"},
        {"a\u0085b\u2029c", "c"},
        {"a\n\n", ""},
    };
    for (const auto& [value, line] : cases) {
        EXPECT_EQ(lastLine(value), line) << value;
    }
}

struct SharedCase {
    std::string preceding;
    bool assistAllowed;
    bool personalAllowed;
};

class SharedTextShapesTest : public ::testing::Test {
protected:
    static bool assistAllowed(const std::string& preceding, const std::string& bundleIdentifier,
                              SuggestionContextMode mode)
    {
        return InlineAssistSuggestionProvider::shared().isAssistAllowed(preceding, "", bundleIdentifier, mode);
    }

    static bool personalAllowed(const std::string& preceding, const std::string& bundleIdentifier)
    {
        FocusedInputContext context;
        context.bundleIdentifier = bundleIdentifier;
        context.applicationName = "App";
        context.precedingText = preceding;
        return isPersonalContextAllowed(context);
    }
};

TEST_F(SharedTextShapesTest, ProseFieldsAgreeWhereTheRulesAgree)
{
    const std::vector<SharedCase> cases{
        {"Dear team, thanks for", true, true},
        {"see https://example.com/pa", false, false},
        {"see www.exam", false, false},
        {"mail me at anna@exam", false, false},
        {"open mailto:anna", false, false},
        {"look in ~/Documents/no", false, false},
        {"open C:\\Users\\an", false, false},
        {"set API_KEY=abc", false, false},
        {"$ git commit", false, false},
        {"I will git commit", true, true},
        {"we meet at 10:30", false, false},
        {"on 2025-03-01T10:30Z", false, false},
        {"call `foo", false, false},
        {"call `foo` and", true, true},
        {"see [docs](http", false, false},
        {"![alt text", false, false},
        {"first line\nsee https://exa", false, false},
        {"see https://exa\nnew line", true, true},
        {"```\ncode\nmore text", false, false},
        {"  ```\ncode\n\t```\nprose", true, true},
        {"~~~\r\ncode\r\nmore", false, false},
        // The rules differ here. The assists trim the line, so an address, path or command just
        // followed by a blank still counts for them; the personal checks test the line as it is.
        {"see https://example.com ", false, true},
        {"look in ~/Documents/notes ", false, true},
        // A lone comment marker is no path for the assists.
        {"/*", true, false},
        // A time stamp followed by one more word refuses personal context only.
        {"we meet at 10:30 tomorrow", true, false},
    };
    for (const SharedCase& c : cases) {
        EXPECT_EQ(assistAllowed(c.preceding, "com.apple.mail", SuggestionContextMode::emailReply), c.assistAllowed)
            << c.preceding;
        EXPECT_EQ(personalAllowed(c.preceding, "com.apple.mail"), c.personalAllowed) << c.preceding;
    }
    for (const std::string terminal : {"com.apple.Terminal", "com.googlecode.iterm2"}) {
        EXPECT_FALSE(assistAllowed("Dear team, thanks for", terminal, SuggestionContextMode::generalWriting));
        EXPECT_FALSE(personalAllowed("Dear team, thanks for", terminal));
    }
}

TEST_F(SharedTextShapesTest, CodeEditorsAllowOnlyCommentLines)
{
    const std::vector<SharedCase> cases{
        {"// explain the", true, true},
        {"  # heading of", true, true},
        {"let x = value", false, false},
        {"def main():\n    \"\"\"Return the", true, true},
    };
    for (const SharedCase& c : cases) {
        EXPECT_EQ(assistAllowed(c.preceding, "com.microsoft.VSCode", SuggestionContextMode::codeEditor),
                  c.assistAllowed)
            << c.preceding;
        EXPECT_EQ(personalAllowed(c.preceding, "com.microsoft.VSCode"), c.personalAllowed) << c.preceding;
    }
}

// Every application the personal checks treat as a code editor is one for context-mode
// inference too; inference alone also counts terminals by name.
TEST(CodeEditorRulesTest, ThePersonalTextRuleIsPartOfTheContextModeRule)
{
    const auto inferredMode = [](const std::string& bundleIdentifier, const std::string& applicationName) {
        FocusedInputContext context;
        context.bundleIdentifier = bundleIdentifier;
        context.applicationName = applicationName;
        return inferredContextMode(context, "see you at the meeting", "");
    };
    const auto isCodeMode = [](SuggestionContextMode mode) {
        return mode == SuggestionContextMode::codeEditor || mode == SuggestionContextMode::codeCommentDocstring ||
               mode == SuggestionContextMode::codeEditorSidebarChat;
    };
    struct Case {
        std::string bundleIdentifier;
        std::string applicationName;
        bool personalCodeEditor;
        bool contextCodeMode;
    };
    std::vector<Case> cases{
        {"com.apple.dt.Xcode", "Xcode", true, true}, {"org.example.editor", "Sublime Text", true, true},
        {"dev.zed.Zed", "Zed", true, true},          {"com.apple.Terminal", "Terminal", false, true},
        {"org.example.shell", "iTerm", false, true}, {"com.apple.mail", "Mail", false, false},
    };
    for (const std::string_view word : kCodeEditorWords) {
        cases.push_back({"org.example." + std::string(word), "App", true, true});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(isPersonalTextCodeEditor(c.bundleIdentifier, c.applicationName), c.personalCodeEditor)
            << c.bundleIdentifier;
        EXPECT_EQ(isCodeMode(inferredMode(c.bundleIdentifier, c.applicationName)), c.contextCodeMode)
            << c.bundleIdentifier;
    }
}

}  // namespace
}  // namespace quillora
