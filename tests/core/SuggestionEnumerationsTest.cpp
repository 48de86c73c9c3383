#include "core/MenuBarDisplayMode.h"
#include "core/QuilloraAppearanceTheme.h"
#include "core/ShortcutType.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionSuppressionReason.h"
#include "core/SuggestionWordCountPreset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillora {
namespace {

// Every case survives the trip through its raw string, and raw strings are distinct.
template <typename E>
void expectRawValuesRoundTrip()
{
    std::set<std::string_view> seen;
    for (const E value : allCases<E>) {
        EXPECT_EQ(fromRawValue<E>(toRawValue(value)), value) << toRawValue(value);
        EXPECT_TRUE(seen.insert(toRawValue(value)).second) << toRawValue(value);
    }
}

TEST(SuggestionEnumerations, RawValuesRoundTripAndUnknownStringsGiveNoValue)
{
    expectRawValuesRoundTrip<SuggestionContextMode>();
    expectRawValuesRoundTrip<SuggestionWordCountPreset>();
    expectRawValuesRoundTrip<QuilloraAppearanceTheme>();
    expectRawValuesRoundTrip<MenuBarDisplayMode>();
    expectRawValuesRoundTrip<SuggestionSuppressionReason>();
    expectRawValuesRoundTrip<ShortcutType>();

    EXPECT_EQ(fromRawValue<SuggestionContextMode>("emailReply"), SuggestionContextMode::emailReply);
    EXPECT_FALSE(fromRawValue<SuggestionContextMode>("email"));
    EXPECT_FALSE(fromRawValue<SuggestionContextMode>("EmailReply"));
    EXPECT_FALSE(fromRawValue<SuggestionContextMode>(""));
    EXPECT_EQ(fromRawValue<SuggestionWordCountPreset>("7-12"), SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_FALSE(fromRawValue<SuggestionWordCountPreset>("sevenToTwelve"));
    EXPECT_EQ(fromRawValue<QuilloraAppearanceTheme>("dark"), QuilloraAppearanceTheme::dark);
    EXPECT_FALSE(fromRawValue<QuilloraAppearanceTheme>("Dark"));
    EXPECT_EQ(fromRawValue<MenuBarDisplayMode>("detailed"), MenuBarDisplayMode::detailed);
    EXPECT_FALSE(fromRawValue<SuggestionSuppressionReason>("lowConfidenceMid"));
    EXPECT_EQ(allCases<ShortcutType>, (std::array{ShortcutType::word, ShortcutType::phrase, ShortcutType::full}));
    EXPECT_EQ(fromRawValue<ShortcutType>("phrase"), ShortcutType::phrase);
    EXPECT_FALSE(fromRawValue<ShortcutType>("Word"));
}

TEST(SuggestionEnumerations, ContextModesCarryTheirNamesAndInstructionsInOrder)
{
    const struct {
        SuggestionContextMode mode;
        const char* raw;
        const char* name;
        const char* instruction;
    } table[] = {
        {SuggestionContextMode::generalWriting, "generalWriting", "General writing",
         "Continue natural prose in the current style without adding framing."},
        {SuggestionContextMode::emailReply, "emailReply", "Email/reply",
         "Continue the current email or reply directly; do not add a greeting, sign-off, subject, or quoted reply "
         "unless the user has started one."},
        {SuggestionContextMode::chatMessage, "chatMessage", "Chat/message",
         "Keep the continuation conversational, compact, and appropriate for a message thread."},
        {SuggestionContextMode::notesDocs, "notesDocs", "Notes/docs",
         "Continue the current note, document, or outline in the same structure without adding a heading unless "
         "the user has started one."},
        {SuggestionContextMode::codeEditor, "codeEditor", "Code/editor",
         "Continue code, comments, docstrings, identifiers, or commit text using the existing syntax and "
         "indentation."},
        {SuggestionContextMode::codeEditorSidebarChat, "codeEditorSidebarChat", "Editor chat",
         "Continue the editor sidebar message or developer prompt as draft text."},
        {SuggestionContextMode::codeCommentDocstring, "codeCommentDocstring", "Code comment",
         "Continue only the current comment, docstring, markdown, or commit prose while preserving comment markers "
         "and indentation."},
        {SuggestionContextMode::terminalAIPrompt, "terminalAIPrompt", "Terminal prompt",
         "Continue only a natural-language AI-agent prompt in the terminal; never complete shell commands, paths, "
         "secrets, or flags."},
        {SuggestionContextMode::aiPrompt, "aiPrompt", "Prompt writing",
         "Continue the instruction or prompt being drafted."},
        {SuggestionContextMode::supportReply, "supportReply", "Support reply",
         "Continue as a clear, calm support response that stays specific to the existing draft."},
        {SuggestionContextMode::marketingSocial, "marketingSocial", "Marketing/social",
         "Continue concise product, launch, or social copy in the same voice and format."},
        {SuggestionContextMode::multilingualCodeSwitching, "multilingualCodeSwitching", "Multilingual",
         "Preserve the same language mix, script direction, and code-switching; do not translate or normalize "
         "it."},
    };
    ASSERT_EQ(std::size(table), allCases<SuggestionContextMode>.size());
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(allCases<SuggestionContextMode>[i], table[i].mode) << table[i].raw;
        EXPECT_EQ(toRawValue(table[i].mode), table[i].raw);
        EXPECT_EQ(displayName(table[i].mode), table[i].name);
        EXPECT_EQ(promptInstruction(table[i].mode), table[i].instruction);
    }
}

TEST(SuggestionEnumerations, PresetsThemesAndMenuModesKeepTheirOrder)
{
    EXPECT_EQ(allCases<SuggestionWordCountPreset>,
              (std::array{SuggestionWordCountPreset::threeToSeven, SuggestionWordCountPreset::sevenToTwelve,
                          SuggestionWordCountPreset::twelveToTwenty}));
    EXPECT_EQ(toRawValue(SuggestionWordCountPreset::threeToSeven), "3-7");
    EXPECT_EQ(toRawValue(SuggestionWordCountPreset::twelveToTwenty), "12-20");
    EXPECT_EQ(
        allCases<QuilloraAppearanceTheme>,
        (std::array{QuilloraAppearanceTheme::system, QuilloraAppearanceTheme::light, QuilloraAppearanceTheme::dark}));
    EXPECT_EQ(toRawValue(QuilloraAppearanceTheme::system), "system");
    EXPECT_EQ(allCases<MenuBarDisplayMode>, (std::array{MenuBarDisplayMode::minimal, MenuBarDisplayMode::detailed}));
    EXPECT_EQ(toRawValue(MenuBarDisplayMode::minimal), "minimal");
}

TEST(SuggestionEnumerations, SuppressionReasonsKeepTheirCodesNamesAndMessages)
{
    const struct {
        const char* raw;
        const char* message;
    } table[] = {
        {"emptyAfterNormalization", "empty after normalization"},
        {"unsafeInlineScalar", "unsafe inline scalar"},
        {"punctuationOnly", "no alphanumeric content"},
        {"duplicatesTrailingText", "duplicate of text after the caret"},
        {"displayWidthExceeded", "display width exceeded"},
        {"scriptDirectionMismatch", "script direction mismatch"},
        {"scriptMismatch", "script mismatch"},
        {"insertionUnsafe", "unsafe insertion text"},
        {"secureFieldExcluded", "secure field excluded"},
        {"completionsDisabled", "completions disabled for this field"},
        {"midLineCompletionDisabled", "mid-line completion disabled"},
        {"tabAcceptanceDisabled", "tab acceptance disabled for this field"},
        {"requiredPrefixNotSatisfied", "required prefix not satisfied"},
        {"duplicatesAfterCursor", "duplicates text after the caret"},
        {"currentWordLooksLikeTypo", "current word looks like a typo"},
        {"currentWordHasNoValidCompletion", "current word has no valid completion"},
        {"lowConfidence", "model confidence below floor"},
        {"lowConfidenceMidLine", "mid-line completion not short and high-confidence enough"},
        {"junkCharacterRun", "repeated punctuation/symbol run"},
        {"leadingWordMisspelling", "completion starts with a correctable misspelling"},
    };
    ASSERT_EQ(std::size(table), allCases<SuggestionSuppressionReason>.size());
    std::set<std::string_view> messages;
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto reason = fromRawValue<SuggestionSuppressionReason>(table[i].raw);
        ASSERT_TRUE(reason) << table[i].raw;
        EXPECT_EQ(static_cast<size_t>(*reason), i) << table[i].raw;
        EXPECT_EQ(diagnosticMessage(*reason), table[i].message);
        messages.insert(diagnosticMessage(*reason));
    }
    EXPECT_EQ(messages.size(), std::size(table));
}

}  // namespace
}  // namespace quillora
