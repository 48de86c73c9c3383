#include "output/SuggestionInsertionPlanner.h"

#include "core/ChromiumShellBundleIdentifiers.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using Error = SuggestionInsertionPlanningError;
using Paste = SuggestionInsertionPlan::Paste;
using KeyboardEvents = SuggestionInsertionPlan::KeyboardEvents;
using PlanOrError = std::variant<SuggestionInsertionPlan, SuggestionInsertionPlanningError>;

PlanOrError plan(std::string_view text, std::optional<std::string_view> bundleIdentifier = "com.apple.TextEdit",
                 bool allowsAccessibilityMutation = false, std::optional<FocusedWebContext> webContext = std::nullopt)
{
    return makeInsertionPlan(text, 0, bundleIdentifier, webContext, allowsAccessibilityMutation);
}

SuggestionInsertionPlan::Fallback fallbackOf(const PlanOrError& result)
{
    return std::get<SuggestionInsertionPlan>(result).fallback;
}

TEST(SuggestionInsertionPlannerTest, RefusesEmptyAndUnsafeText)
{
    const std::vector<std::pair<std::string_view, Error>> cases = {
        {"", Error::empty},
        {"\r\r", Error::empty},
        {"ok\uFFFD", Error::unsafeReplacementCharacter},
        {"\uFFFD\x1B", Error::unsafeReplacementCharacter},
        {"bell\x07", Error::unsafeControlCharacter},
        {"\x1B[2J", Error::unsafeControlCharacter},
        {"right\u202Eleft", Error::unsafeControlCharacter},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(plan(text), PlanOrError(error)) << text;
    }
    EXPECT_EQ(message(Error::empty), "Suggestion was empty.");
    EXPECT_EQ(message(Error::unsafeReplacementCharacter), "Suggestion contained invalid replacement text.");
    EXPECT_EQ(message(Error::unsafeControlCharacter), "Suggestion contained unsupported control characters.");
}

TEST(SuggestionInsertionPlannerTest, TextShapeDecidesBetweenKeyEventsAndPaste)
{
    const std::vector<std::pair<std::string, SuggestionInsertionPlan::Fallback>> cases = {
        {std::string(79, 'a'), KeyboardEvents{}},           {"tab\tand more", KeyboardEvents{}},
        {std::string(80, 'a'), Paste{.matchStyle = false}}, {"two\nlines", Paste{.matchStyle = false}},
        {"smile \U0001F600", Paste{.matchStyle = false}},   {"cafe\u0301", Paste{.matchStyle = false}},
        {"line\u2028break", Paste{.matchStyle = false}},
    };
    for (const auto& [text, fallback] : cases) {
        EXPECT_EQ(fallbackOf(plan(text)), fallback) << text;
    }
    const PlanOrError crlf = plan("one\r\ntwo");
    EXPECT_EQ(std::get<SuggestionInsertionPlan>(crlf).text, "one\ntwo");
    EXPECT_EQ(fallbackOf(crlf), SuggestionInsertionPlan::Fallback(Paste{.matchStyle = false}));
}

TEST(SuggestionInsertionPlannerTest, PasteMatchesStyleWhereTheApplicationNeedsIt)
{
    const std::string longText(100, 'a');
    const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
        {"com.google.Chrome", true},     {"com.apple.mail", true}, {"com.todesktop.someapp", true},
        {"com.microsoft.VSCode", false}, {"md.obsidian", false},   {"com.apple.TextEdit", false},
        {std::nullopt, false},
    };
    for (const auto& [bundleIdentifier, matchStyle] : cases) {
        EXPECT_EQ(fallbackOf(plan(longText, bundleIdentifier)),
                  SuggestionInsertionPlan::Fallback(Paste{.matchStyle = matchStyle}))
            << bundleIdentifier.value_or("none");
    }
    // A rule that requires it pastes even short text, and matches style.
    EXPECT_EQ(fallbackOf(plan("hi", "notion.id")), SuggestionInsertionPlan::Fallback(Paste{.matchStyle = true}));
    EXPECT_EQ(fallbackOf(plan("hi", std::nullopt, false, FocusedWebContext{.domain = "mail.google.com"})),
              SuggestionInsertionPlan::Fallback(Paste{.matchStyle = true}));
}

// The paste-style list and the Chromium shell list must agree: every known shell but the two
// plain-paste ones matches style, and the paste list names no other application but Mail.
TEST(SuggestionInsertionPlannerTest, PasteStyleListFollowsTheChromiumShellList)
{
    const CompletionCompatibilityPolicy noRule;
    for (const std::string& shell : chromiumShellBundleIdentifiers()) {
        const bool plainPaste = shell == "com.microsoft.VSCode" || shell == "md.obsidian";
        EXPECT_EQ(pasteAndMatchStyleBundleIdentifiers().contains(shell), !plainPaste) << shell;
        EXPECT_EQ(prefersPasteAndMatchStyle(shell, noRule), !plainPaste) << shell;
    }
    for (const std::string& identifier : pasteAndMatchStyleBundleIdentifiers()) {
        EXPECT_TRUE(identifier == "com.apple.mail" || chromiumShellBundleIdentifiers().contains(identifier))
            << identifier;
    }
    EXPECT_EQ(pasteAndMatchStyleBundleIdentifiers().size(), 24u);
}

TEST(SuggestionInsertionPlannerTest, PolicyFieldsAndCallerFlagsReachThePlan)
{
    const auto chrome =
        std::get<SuggestionInsertionPlan>(makeInsertionPlan("hi", -3, "com.google.Chrome", std::nullopt, true));
    EXPECT_EQ(chrome, (SuggestionInsertionPlan{.text = "hi",
                                               .replacementCharacterCount = 0,
                                               .preferAccessibilityMutation = true,
                                               .fallback = KeyboardEvents{},
                                               .keyboardChunkSize = std::nullopt,
                                               .sendsBackspaceAfterPaste = false}));
    EXPECT_FALSE(std::get<SuggestionInsertionPlan>(plan("hi", "com.google.Chrome", false)).preferAccessibilityMutation);
    EXPECT_FALSE(std::get<SuggestionInsertionPlan>(plan("hi", "com.apple.TextEdit", true)).preferAccessibilityMutation);

    const auto writer =
        std::get<SuggestionInsertionPlan>(makeInsertionPlan("hi", 2, "pro.writer.mac", std::nullopt, false));
    EXPECT_EQ(writer.keyboardChunkSize, 8);
    EXPECT_EQ(writer.replacementCharacterCount, 2);

    const auto docs = std::get<SuggestionInsertionPlan>(
        plan("hi", "com.google.Chrome", false, FocusedWebContext{.domain = "docs.google.com"}));
    EXPECT_TRUE(docs.sendsBackspaceAfterPaste);
}

TEST(SuggestionInsertionPlannerTest, AcceptTimeRuleUsesOnlyTheApplicationAndTheDomain)
{
    EXPECT_EQ(builtInCompatibilityRule("com.1password.1password", std::nullopt),
              CompletionCompatibilityPolicy::blocked());
    EXPECT_EQ(builtInCompatibilityRule("com.google.Chrome", FocusedWebContext{.domain = "www.1password.com"}),
              CompletionCompatibilityPolicy::blocked());
    EXPECT_EQ(builtInCompatibilityRule("com.apple.Terminal", std::nullopt), CompletionCompatibilityPolicy::terminal());
    EXPECT_EQ(builtInCompatibilityRule(std::nullopt, std::nullopt), CompletionCompatibilityPolicy{});
    EXPECT_EQ(builtInCompatibilityRule("com.microsoft.Excel", std::nullopt).isCompletionEnabled, false);
    // A password manager's switches are all off, so the text's shape alone decides.
    EXPECT_EQ(fallbackOf(plan("hi", "com.1password.1password")), SuggestionInsertionPlan::Fallback(KeyboardEvents{}));
}

}  // namespace
}  // namespace quillora
