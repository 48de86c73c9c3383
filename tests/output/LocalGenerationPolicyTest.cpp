#include "output/LocalGenerationPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "local_models/LlamaGenerationOptions.h"
#include "text/SecretRedaction.h"

namespace quillora {
namespace {

using Mode = SuggestionContextMode;
using Profile = LocalGenerationProfile;

SuggestionRequest requestFor(std::string before, Mode mode = Mode::generalWriting, std::string after = "")
{
    SuggestionRequest request;
    request.context.precedingText = before;
    request.context.trailingText = after;
    request.prefixText = std::move(before);
    request.suffixText = std::move(after);
    request.contextMode = mode;
    return request;
}

TEST(LocalGenerationPolicy, ProfileAndInstructionFollowTheTextAfterTheCaretThenTheMode)
{
    const struct {
        Mode mode;
        std::string suffix;
        bool midline;
        Profile profile;
        std::string instruction;
    } cases[] = {
        {Mode::codeEditor, ")", true, Profile::fillInMiddle,
         "Fill only the missing bridge before the existing text after the caret."},
        {Mode::codeEditor, ")", false, Profile::codeLike, "Preserve syntax, identifiers, indentation, and delimiters."},
        {Mode::terminalAIPrompt, " \n", true, Profile::codeLike,
         "Preserve syntax, identifiers, indentation, and delimiters."},
        {Mode::generalWriting, " \n ", true, Profile::plainContinuation, "Continue from the caret only."},
        {Mode::emailReply, "", false, Profile::plainContinuation, "Continue from the caret only."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localGenerationProfile(c.mode, c.suffix, c.midline), c.profile) << toRawValue(c.mode);
        EXPECT_EQ(localGenerationInstruction(c.mode, c.suffix, c.midline), c.instruction) << toRawValue(c.mode);
        // The options of the same request bridge into the text after the caret only for a bridge.
        SuggestionRequest request = requestFor("x = f(a", c.mode, c.suffix);
        if (!c.midline) {
            request.context.bundleIdentifier = "com.apple.Terminal";  // mid-line completion is off there
        }
        const LocalGenerationPolicy policy = localGenerationPolicy(request);
        EXPECT_EQ(policy.profile, c.profile) << toRawValue(c.mode);
        EXPECT_EQ(localGenerationParameters(request, policy).sampling.fillInMiddleContext.has_value(),
                  c.profile == Profile::fillInMiddle)
            << toRawValue(c.mode);
    }

    for (const Profile profile : allCases<Profile>) {
        EXPECT_EQ(fromRawValue<Profile>(toRawValue(profile)), profile);
    }
    EXPECT_EQ(toRawValue(Profile::plainContinuation), "plainContinuation");
    EXPECT_EQ(toRawValue(Profile::fillInMiddle), "fillInMiddle");
    EXPECT_EQ(toRawValue(Profile::codeLike), "codeLike");
    EXPECT_EQ(fromRawValue<Profile>("FIM"), std::nullopt);
    EXPECT_EQ(fromRawValue<Profile>("codelike"), std::nullopt);
}

TEST(LocalGenerationPolicy, SamplingValuesAreBoundedByProfile)
{
    const struct {
        const char* name;
        Mode mode;
        std::string after;
        double temperature;
        int64_t topK;
        double topP;
        double penalty;
        LocalGenerationPolicy expected;
    } cases[] = {
        {"code takes the tighter bounds",
         Mode::codeEditor,
         "",
         0.05,
         40,
         0.9,
         1.05,
         {Profile::codeLike, 3, std::nullopt, 0.05, 16, 0.72, 1.1}},
        {"code keeps values inside them",
         Mode::codeEditor,
         "",
         0.01,
         8,
         0.5,
         1.3,
         {Profile::codeLike, 3, std::nullopt, 0.01, 8, 0.5, 1.3}},
        {"code cools a warm request",
         Mode::codeEditor,
         "",
         0.3,
         16,
         0.72,
         1.1,
         {Profile::codeLike, 3, std::nullopt, 0.06, 16, 0.72, 1.1}},
        {"a bridge takes its bounds",
         Mode::generalWriting,
         " world",
         0.5,
         50,
         0.95,
         1.0,
         {Profile::fillInMiddle, 3, std::nullopt, 0.08, 20, 0.75, 1.08}},
        {"a bridge keeps values inside them",
         Mode::generalWriting,
         " world",
         0.07,
         12,
         0.6,
         1.2,
         {Profile::fillInMiddle, 3, std::nullopt, 0.07, 12, 0.6, 1.2}},
        {"prose passes unchanged",
         Mode::generalWriting,
         "",
         0.1,
         20,
         0.7,
         1.05,
         {Profile::plainContinuation, 2, std::nullopt, 0.1, 20, 0.7, 1.05}},
    };
    for (const auto& c : cases) {
        SuggestionRequest request = requestFor("say (", c.mode, c.after);
        request.temperature = c.temperature;
        request.topK = c.topK;
        request.topP = c.topP;
        request.repetitionPenalty = c.penalty;
        const LocalGenerationPolicy policy = localGenerationPolicy(request);
        EXPECT_EQ(policy, c.expected) << c.name;

        const LlamaGenerationOptions options = localGenerationParameters(request, policy);
        EXPECT_EQ(options.sampling.temperature, c.expected.temperature) << c.name;
        EXPECT_EQ(options.sampling.topK, c.expected.topK) << c.name;
        EXPECT_EQ(options.sampling.topP, c.expected.topP) << c.name;
        EXPECT_EQ(options.sampling.repetitionPenalty, c.expected.repetitionPenalty) << c.name;
        EXPECT_EQ(options.sampling.noRepeatNGramSize, c.expected.noRepeatNGramSize) << c.name;
    }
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

TEST(LocalGenerationPolicy, RequiredPrefixAndTokenBudget)
{
    const std::string run24(24, 'x');
    const struct {
        std::string before;
        Mode mode;
        std::string after;
        int64_t maxPredictionTokens;
        bool multiline;
        std::optional<std::string> language;
        std::optional<std::string> prefix;
        int64_t tokens;
    } cases[] = {
        {"Hello wor", Mode::generalWriting, "", 8, false, std::nullopt, " wor", 10},
        {"Hello wo", Mode::generalWriting, "", 8, false, std::nullopt, " wo", 9},
        {"Call me at 55", Mode::generalWriting, "", 8, false, std::nullopt, "55", 8},
        {"def foo_ba", Mode::codeEditor, "", 8, false, std::nullopt, "foo_ba", 8},
        {"print(", Mode::codeEditor, "", 8, false, std::nullopt, std::nullopt, 8},
        {"Hello", Mode::generalWriting, "", 8, false, std::nullopt, "Hello", 8},
        {run24, Mode::generalWriting, "", 8, false, std::nullopt, run24, 8},
        {run24 + "x", Mode::generalWriting, "", 8, false, std::nullopt, std::nullopt, 8},
        {"Hello wor", Mode::generalWriting, "ld", 8, false, std::nullopt, "wor", 8},
        {"it's o'clock", Mode::generalWriting, "x", 8, false, std::nullopt, "o'clock", 8},
        {"Hello ", Mode::generalWriting, "", 8, false, std::nullopt, std::nullopt, 8},
        {"", Mode::generalWriting, "", 8, false, std::nullopt, std::nullopt, 8},
        {"a b", Mode::codeEditor, "", 8, false, std::nullopt, std::nullopt, 8},  // one character is no token
        // The budget is scaled for the language, doubled up to 120 for several lines, and the
        // allowance for the word being typed comes on top.
        {"Hello", Mode::generalWriting, "", 8, false, "ja", "Hello", 15},
        {"Hello", Mode::generalWriting, "", 28, true, "ja", "Hello", 108},
        {"Hello", Mode::generalWriting, "", 70, true, std::nullopt, "Hello", 120},
        {"Hello wor", Mode::generalWriting, "", 70, true, std::nullopt, " wor", 122},
    };
    for (const auto& c : cases) {
        SuggestionRequest request = requestFor(c.before, c.mode, c.after);
        request.maxPredictionTokens = c.maxPredictionTokens;
        request.allowsMultilineSuggestion = c.multiline;
        request.detectedLanguageCode = c.language;
        EXPECT_EQ(localRequiredPrefix(request), c.prefix) << c.before;
        const LocalGenerationPolicy policy = localGenerationPolicy(request);
        EXPECT_EQ(policy.requiredPrefix, c.prefix) << c.before;
        const LlamaGenerationOptions options = localGenerationParameters(request, policy);
        EXPECT_EQ(options.sampling.requiredPrefix, c.prefix) << c.before;
        EXPECT_EQ(options.sampling.maxPredictionTokens, c.tokens) << c.before;
    }
}

TEST(LocalGenerationPolicy, OptionsCopyTheRequestAndAlwaysDecodeConstrained)
{
    SuggestionRequest request = requestFor("Dear Ann", Mode::emailReply);
    request.context.precedingText = "Hi,\nDear Ann";
    request.maxPredictionTokens = 12;
    request.temperature = 0.2;
    request.topK = 30;
    request.topP = 0.8;
    request.minP = 0.05;
    request.repetitionPenalty = 1.02;
    request.randomSeed = 7;
    request.detectedLanguageCode = "en";
    request.recognizedPersonalTerms = {"Quillora"};
    request.allowsMultilineSuggestion = true;
    const LocalGenerationPolicy policy = localGenerationPolicy(request);

    const LlamaGenerationOptions expected{
        .sampling =
            {
                .maxPredictionTokens = 24 + 2,
                .temperature = 0.2,
                .topK = 30,
                .topP = 0.8,
                .minP = 0.05,
                .repetitionPenalty = 1.02,
                .requiredPrefix = " Ann",
                .noRepeatNGramSize = 2,
                .constrainedDecodingEnabled = true,
                .fillInMiddleContext = std::nullopt,
                .contextMode = Mode::emailReply,
                .seed = 7u,
            },
        .beforeCursorText = "Hi,\nDear Ann",
        .afterCursorText = "",
        .detectedLanguageCode = "en",
        .personalTerms = {"Quillora"},
        .stopAtArgmaxEOG = true,
        .allowsMultilineOutput = true,
    };
    EXPECT_EQ(localGenerationParameters(request, policy), expected);
}

TEST(LocalGenerationPolicy, FillInMiddleContextKeepsNoCredentialButTheFieldTextsStayRaw)
{
    const std::string token = "Bearer abcdefghij0123456789ABCDEFGHIJ0123456789";
    const std::string before = "curl -H \"Authorization: " + token + "\" https://api.example.com/v1/";
    SuggestionRequest request = requestFor(before, Mode::generalWriting, " --data @body.json");
    const LocalGenerationPolicy policy = localGenerationPolicy(request);
    ASSERT_EQ(policy.profile, Profile::fillInMiddle);

    const LlamaGenerationOptions options = localGenerationParameters(request, policy);
    ASSERT_TRUE(options.sampling.fillInMiddleContext);
    const LlamaFillInMiddleContext& bridge = *options.sampling.fillInMiddleContext;
    EXPECT_NE(bridge.prefixText.find(kPromptCredentialPlaceholder), std::string::npos) << bridge.prefixText;
    EXPECT_EQ(bridge.prefixText.find("abcdefghij0123456789"), std::string::npos) << bridge.prefixText;
    EXPECT_EQ(bridge.suffixText, " --data @body.json");
    EXPECT_EQ(options.beforeCursorText, before);
    EXPECT_EQ(options.afterCursorText, " --data @body.json");

    // The request's own prompt texts are redacted already; a second pass changes nothing.
    EXPECT_EQ(redactingSecrets(bridge.prefixText, kPromptCredentialPlaceholder), bridge.prefixText);
    request.prefixText = bridge.prefixText;
    EXPECT_EQ(localGenerationParameters(request, policy).sampling.fillInMiddleContext, bridge);
}

}  // namespace
}  // namespace quillora
