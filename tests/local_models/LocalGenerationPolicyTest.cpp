#include "local_models/LocalGenerationPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

using Mode = SuggestionContextMode;

TEST(LocalGenerationPolicy, ProfileAndInstructionFollowTheTextAfterTheCaretThenTheMode)
{
    const struct {
        Mode mode;
        std::string suffix;
        bool midline;
        LocalGenerationProfile profile;
        std::string instruction;
    } cases[] = {
        {Mode::codeEditor, ")", true, LocalGenerationProfile::fillInMiddle,
         "Fill only the missing bridge before the existing text after the caret."},
        {Mode::codeEditor, ")", false, LocalGenerationProfile::codeLike,
         "Preserve syntax, identifiers, indentation, and delimiters."},
        {Mode::terminalAIPrompt, " \n", true, LocalGenerationProfile::codeLike,
         "Preserve syntax, identifiers, indentation, and delimiters."},
        {Mode::generalWriting, " \n", true, LocalGenerationProfile::plainContinuation, "Continue from the caret only."},
        {Mode::emailReply, "", false, LocalGenerationProfile::plainContinuation, "Continue from the caret only."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localGenerationProfile(c.mode, c.suffix, c.midline), c.profile) << toRawValue(c.mode);
        EXPECT_EQ(localGenerationInstruction(c.mode, c.suffix, c.midline), c.instruction) << toRawValue(c.mode);
    }
    EXPECT_EQ(fromRawValue<LocalGenerationProfile>("fillInMiddle"), LocalGenerationProfile::fillInMiddle);
    EXPECT_EQ(fromRawValue<LocalGenerationProfile>("FIM"), std::nullopt);
}

TEST(LocalGenerationPolicy, CaretWordSplitOnlyInProseAtTheEndOfTheField)
{
    FocusedInputContext context;
    context.precedingText = "Hello wor";
    EXPECT_EQ(caretWordSplit(context, Mode::generalWriting, ""), (TrailingWordSplit{"Hello", " wor", "wor"}));
    EXPECT_EQ(caretWordSplit(context, Mode::codeEditor, ""), std::nullopt);
    EXPECT_EQ(caretWordSplit(context, Mode::generalWriting, "ld"), std::nullopt);

    context.precedingText = "Call me at 55";
    EXPECT_EQ(caretWordSplit(context, Mode::generalWriting, ""), std::nullopt);

    // Text after the caret that is only whitespace is no suffix, but the field still has it.
    context.precedingText = "Hello wor";
    context.trailingText = " ";
    EXPECT_EQ(caretWordSplit(context, Mode::generalWriting, " "), std::nullopt);
}

TEST(LocalGenerationPolicy, RequiredPrefixIsThePartialWordOrTheTrailingToken)
{
    const std::string token24(24, 'x');
    const std::vector<std::tuple<std::string, Mode, std::string, std::optional<std::string>>> cases = {
        // text before the caret, mode, text after the caret, required prefix
        {"Hello wor", Mode::generalWriting, "", " wor"},
        {"Call me at 55", Mode::generalWriting, "", "55"},
        {"def foo_ba", Mode::codeEditor, "", "foo_ba"},
        {"print(", Mode::codeEditor, "", std::nullopt},
        {"Hello", Mode::generalWriting, "", "Hello"},
        {"Hello wor", Mode::generalWriting, "ld", "wor"},
        {"it's o'clock", Mode::generalWriting, "x", "o'clock"},
        {"Hello ", Mode::generalWriting, "", std::nullopt},
        {"", Mode::generalWriting, "", std::nullopt},
        {"a b", Mode::codeEditor, "", std::nullopt},  // one character is no token
        {token24, Mode::codeEditor, "", token24},
        {token24 + "x", Mode::codeEditor, "", std::nullopt},
    };
    for (const auto& [before, mode, after, prefix] : cases) {
        SuggestionRequest request;
        request.context.precedingText = before;
        request.context.trailingText = after;
        request.suffixText = after;
        request.contextMode = mode;
        EXPECT_EQ(localRequiredPrefix(request), prefix) << before;
        EXPECT_EQ(localGenerationPolicy(request).requiredPrefix, prefix) << before;
    }
}

}  // namespace
}  // namespace quillora
