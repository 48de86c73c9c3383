#include "prompting/SuggestionRequestFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Text.h"
#include "foundation/VirtualTimeExecutor.h"
#include "output/InlineAssistSuggestionProvider.h"
#include "platform/Locale.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"
#include "prompting/InstructionPrompts.h"

namespace quillora {
namespace {

namespace text = foundation::text;
using Mode = SuggestionContextMode;
using Preset = SuggestionWordCountPreset;
using PersonalContext = PersonalizationContextProviding::PromptContext;

FocusedInputContext requestField(std::string precedingText, std::string trailingText = {},
                                 std::string bundleIdentifier = "com.example.Writer",
                                 std::string applicationName = "Writer")
{
    FocusedInputContext context;
    context.applicationName = std::move(applicationName);
    context.bundleIdentifier = std::move(bundleIdentifier);
    context.elementIdentifier = context.bundleIdentifier + "-4242-1";
    context.role = "AXTextArea";
    context.precedingText = std::move(precedingText);
    context.trailingText = std::move(trailingText);
    context.generation = 9;
    return context;
}

bool contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

struct SideInputs {
    std::optional<std::string> clipboard;
    std::optional<PersonalContext> personalization;
    std::optional<std::string> screen;
    std::vector<std::string> previousUserInputs;
    SuggestionRequestFactory::TokenCounter tokenCounter;
};

class SuggestionRequestFactoryTest : public ::testing::Test {
protected:
    SuggestionRequestFactoryTest()
    {
        recognizer_.setDefaultAnswer(platform::LanguageHypothesis{"en", 0.9});
        settings_.isClipboardContextEnabled = true;
        settings_.isScreenContextEnabled = true;
    }

    SuggestionRequestBuildResult build(const FocusedInputContext& context, SideInputs side = {})
    {
        const auto task = SuggestionRequestFactory::buildRequest(context, settings_, configuration_, side.clipboard,
                                                                 side.personalization, side.screen,
                                                                 side.previousUserInputs, side.tokenCounter);
        executor_.runAll();
        EXPECT_TRUE(task.isFinished());
        return task.value();
    }

    SuggestionRequest request(const FocusedInputContext& context, SideInputs side = {})
    {
        return build(context, std::move(side)).request;
    }

    void addProfile(ApplicationProfileRule profile)
    {
        settings_.applicationProfilesByBundleIdentifier[profile.bundleIdentifier] = std::move(profile);
    }

    foundation::VirtualTimeExecutor executor_;
    const platform::Locale::Override locale_{platform::Locale("en_GB")};
    platform::ScriptedLanguageRecognizer recognizer_;
    const platform::LanguageRecognizer::Install recognizerInstall_{recognizer_};
    SuggestionSettingsSnapshot settings_;
    SuggestionConfiguration configuration_;
};

TEST_F(SuggestionRequestFactoryTest, CarriesTheFieldTheSamplingValuesAndTheSettings)
{
    configuration_.randomSeed = 7;
    settings_.userName = "Bo";
    settings_.isMultiLineEnabled = true;
    settings_.writingStyleRules = {"- Be brief.", "BE BRIEF."};
    settings_.writingLanguagePreference = SuggestionLanguagePreference::german;
    std::string trailing;
    for (int index = 0; index < 200; ++index) {
        trailing += "é";
    }
    const FocusedInputContext context = requestField("Guten Morgen, liebe", trailing);

    const SuggestionRequest built =
        request(context, {.personalization = PersonalContext{"Quillora notes", {"Quillora", "Bo"}}});

    EXPECT_EQ(built.context, context);
    EXPECT_EQ(built.prefixText, "Guten Morgen, liebe");
    EXPECT_EQ(text::characterCount(built.suffixText), 192u);
    EXPECT_EQ(built.generation, 9u);
    EXPECT_EQ(built.temperature, configuration_.temperature);
    EXPECT_EQ(built.topK, configuration_.topK);
    EXPECT_EQ(built.topP, configuration_.topP);
    EXPECT_EQ(built.minP, configuration_.minP);
    EXPECT_EQ(built.repetitionPenalty, configuration_.repetitionPenalty);
    EXPECT_EQ(built.randomSeed, 7u);
    EXPECT_EQ(built.maxSuffixCharacters, 192);
    EXPECT_EQ(built.writingLanguagePreference, SuggestionLanguagePreference::german);
    EXPECT_EQ(built.detectedLanguageCode, std::nullopt);
    EXPECT_TRUE(recognizer_.askedTexts().empty());
    EXPECT_EQ(built.userName, "Bo");
    EXPECT_EQ(built.writingStyleRules, std::vector<std::string>{"Be brief."});
    EXPECT_EQ(built.personalizationContext, "Quillora notes");
    EXPECT_EQ(built.recognizedPersonalTerms, (std::set<std::string>{"Bo", "Quillora"}));
    EXPECT_TRUE(built.allowsMultilineSuggestion);
}

TEST_F(SuggestionRequestFactoryTest, LengthPresetSetsTheInstructionAndTheTokenLimit)
{
    const struct {
        Preset preset;
        bool ultraLight;
        std::string instruction;
        int64_t tokens;
    } cases[] = {
        {Preset::threeToSeven, false, "Return only the next 3 to 7 words.", 8},
        {Preset::sevenToTwelve, false, "Return only the next 7 to 12 words.", 12},
        {Preset::twelveToTwenty, false, "Return only the next 12 to 20 words.", 18},
        {Preset::threeToSeven, true, "Return only the next 3 to 7 words.", 8},
        {Preset::sevenToTwelve, true, "Return only the next 7 to 12 words.", 11},
        {Preset::twelveToTwenty, true, "Return only the next 12 to 20 words.", 11},
    };
    for (const auto& c : cases) {
        settings_.selectedWordCountPreset = c.preset;
        settings_.isUltraLightModeEnabled = c.ultraLight;
        const SuggestionRequest built = request(requestField("Hello there"));
        EXPECT_EQ(built.completionLengthInstruction, c.instruction);
        EXPECT_EQ(built.maxPredictionTokens, c.tokens) << toRawValue(c.preset) << " " << c.ultraLight;
        EXPECT_TRUE(contains(built.prompt, c.instruction));
    }

    // The application's profile replaces the selected preset.
    settings_.isUltraLightModeEnabled = false;
    addProfile({.bundleIdentifier = "com.example.Writer",
                .displayName = "Writer",
                .wordCountPresetOverride = Preset::twelveToTwenty});
    EXPECT_EQ(request(requestField("Hello there")).maxPredictionTokens, 18);
}

TEST_F(SuggestionRequestFactoryTest, ClipboardTextIsSanitisedAndCappedAt1200Characters)
{
    const std::string exact = std::string(1196, 'a') + " bcd";
    EXPECT_EQ(request(requestField("Hello"), {.clipboard = exact}).clipboardContext, exact);

    const std::string longer = std::string(1196, 'a') + " bcde";
    EXPECT_EQ(request(requestField("Hello"), {.clipboard = longer}).clipboardContext, std::string(1196, 'a') + "...");

    EXPECT_EQ(request(requestField("Hello"), {.clipboard = "Room 4, at ten!"}).clipboardContext, "Room 4 at ten");
    EXPECT_EQ(request(requestField("Hello"), {.clipboard = "?!... --"}).clipboardContext, std::nullopt);
    EXPECT_EQ(request(requestField("Hello"), {.clipboard = "pw ghp_abcdefghijklmnopqrstuvwx"}).clipboardContext,
              "pw redacted credential");
}

TEST_F(SuggestionRequestFactoryTest, SideTextsNeedTheirSwitchesAndNoUltraLightMode)
{
    const SideInputs side{.clipboard = "Room 4 at ten", .screen = "Inbox Offsite planning"};
    SuggestionRequest built = request(requestField("Hello"), side);
    EXPECT_EQ(built.clipboardContext, "Room 4 at ten");
    EXPECT_EQ(built.visualContextSummary, "Inbox Offsite planning");

    settings_.isUltraLightModeEnabled = true;
    built = request(requestField("Hello"), side);
    EXPECT_EQ(built.clipboardContext, std::nullopt);
    EXPECT_EQ(built.visualContextSummary, std::nullopt);

    settings_.isUltraLightModeEnabled = false;
    settings_.isClipboardContextEnabled = false;
    settings_.isScreenContextEnabled = false;
    built = request(requestField("Hello"), side);
    EXPECT_EQ(built.clipboardContext, std::nullopt);
    EXPECT_EQ(built.visualContextSummary, std::nullopt);
}

TEST_F(SuggestionRequestFactoryTest, SideTextsShareTheTokenBudgetByPriority)
{
    std::string screen;
    for (int index = 0; index < 600; ++index) {
        screen += "abcd ";
    }
    const SuggestionRequest built = request(requestField("Hello"), {.clipboard = "Room 4 at ten", .screen = screen});
    ASSERT_TRUE(built.visualContextSummary);
    // The screen text is not capped in characters, but the budget cuts it and leaves nothing
    // for the clipboard, which comes after it.
    EXPECT_GT(built.visualContextSummary->size(), 1200u);
    EXPECT_LT(built.visualContextSummary->size(), screen.size());
    EXPECT_EQ(built.clipboardContext, std::nullopt);
}

TEST_F(SuggestionRequestFactoryTest, PersonalizationNeedsAnEnabledProfileButItsTermsAlwaysPass)
{
    const PersonalContext personal{"Quillora is my app", {"Quillora"}};
    EXPECT_EQ(
        request(requestField("Hello"), {.personalization = PersonalContext{" \n ", {"Bo"}}}).personalizationContext,
        std::nullopt);

    addProfile({.bundleIdentifier = "com.example.Writer", .displayName = "Writer", .isAutocompleteEnabled = false});
    const SuggestionRequest built = request(requestField("Hello"), {.personalization = personal});
    EXPECT_EQ(built.personalizationContext, std::nullopt);
    EXPECT_EQ(built.recognizedPersonalTerms, std::set<std::string>{"Quillora"});
}

TEST_F(SuggestionRequestFactoryTest, ApplicationProfileAndCompatibilityGuidanceFormOneSideText)
{
    const std::string guidance =
        "Compatibility guidance: Continue the current email draft. Prefer concise, natural prose.";
    const FocusedInputContext mail = requestField("Hello", "", "com.apple.mail", "Mail");
    EXPECT_EQ(request(mail).applicationProfileContext, guidance);

    // A profile that sets nothing adds nothing.
    addProfile({.bundleIdentifier = "com.example.Writer", .displayName = "Writer", .customInstructions = " \n"});
    EXPECT_EQ(request(requestField("Hello")).applicationProfileContext, std::nullopt);

    // A word-count override names only the profile; the block is sanitised.
    addProfile({.bundleIdentifier = "com.example.Writer",
                .displayName = "Writer Pro",
                .wordCountPresetOverride = Preset::threeToSeven});
    EXPECT_EQ(request(requestField("Hello")).applicationProfileContext, "App profile Writer Pro");

    addProfile({.bundleIdentifier = "com.apple.mail",
                .displayName = "Mail",
                .contextModeOverride = Mode::codeEditor,
                .customInstructions = "Keep it short, please!"});
    EXPECT_EQ(request(mail).applicationProfileContext,
              "App profile Mail\nMode override Code editor\nInstructions Keep it short please\n" + guidance);

    addProfile({.bundleIdentifier = "com.example.Writer",
                .displayName = "Writer",
                .customInstructions = std::string(700, 'x')});
    EXPECT_EQ(request(requestField("Hello")).applicationProfileContext,
              "App profile Writer\nInstructions " + std::string(597 - 32, 'x') + "...");
}

TEST_F(SuggestionRequestFactoryTest, LanguageIsDetectedOnlyForTheAutomaticPreference)
{
    SuggestionRequest built = request(requestField("Good morning, dear friend", " of mine"));
    EXPECT_EQ(built.detectedLanguageCode, "en");
    EXPECT_EQ(recognizer_.askedTexts().back(), "Good morning, dear friend\n of mine");

    EXPECT_EQ(request(requestField("Good morning, dear friend", " \n")).detectedLanguageCode, "en");
    EXPECT_EQ(recognizer_.askedTexts().back(), "Good morning, dear friend");

    recognizer_.setDefaultAnswer(platform::LanguageHypothesis{"en", 0.4});
    EXPECT_EQ(request(requestField("Good morning, dear friend")).detectedLanguageCode, std::nullopt);

    settings_.writingLanguagePreference = SuggestionLanguagePreference::french;
    const size_t asked = recognizer_.askedTexts().size();
    EXPECT_EQ(request(requestField("Good morning, dear friend")).detectedLanguageCode, std::nullopt);
    EXPECT_EQ(recognizer_.askedTexts().size(), asked);
}

TEST_F(SuggestionRequestFactoryTest, ModeComesFromTheProfileThenTheSettingsThenTheText)
{
    const FocusedInputContext context = requestField("Sounds good, I will");
    const SideInputs discussion{.screen = "GitHub discussion thread"};
    EXPECT_EQ(request(context).contextMode, Mode::generalWriting);
    // Inference sees the allocated screen text.
    EXPECT_EQ(request(context, discussion).contextMode, Mode::chatMessage);
    settings_.isScreenContextEnabled = false;
    EXPECT_EQ(request(context, discussion).contextMode, Mode::generalWriting);

    settings_.contextModeOverride = Mode::marketingSocial;
    EXPECT_EQ(request(context).contextMode, Mode::marketingSocial);
    addProfile(
        {.bundleIdentifier = "com.example.Writer", .displayName = "Writer", .contextModeOverride = Mode::aiPrompt});
    EXPECT_EQ(request(context).contextMode, Mode::aiPrompt);
}

TEST_F(SuggestionRequestFactoryTest, PromptNamesNoApplicationWherePolicyOmitsIt)
{
    const SuggestionRequest code = request(requestField("let total = a", "", "com.microsoft.VSCode", "Code"));
    EXPECT_TRUE(contains(code.prompt, "Writing in Focused editor."));
    EXPECT_EQ(code.context.applicationName, "Code");
    EXPECT_TRUE(contains(request(requestField("Hello")).prompt, "Writing in Writer."));
}

TEST_F(SuggestionRequestFactoryTest, PromptStopsBeforeTheWordBeingTyped)
{
    const SuggestionRequest prose = request(requestField("Dear Anna, thanks for the hel"));
    EXPECT_EQ(prose.prefixText, "Dear Anna, thanks for the hel");
    EXPECT_TRUE(prose.prompt.ends_with("Dear Anna, thanks for the")) << prose.prompt;
    EXPECT_TRUE(contains(prose.prompt, "- Local generation profile: Continue from the caret only."));

    // Not in code, not with text after the caret and not in a word with a digit.
    settings_.contextModeOverride = Mode::codeEditor;
    EXPECT_TRUE(request(requestField("let value = comp")).prompt.ends_with("let value = comp"));
    settings_.contextModeOverride.reset();
    EXPECT_TRUE(request(requestField("Dear Anna, thanks for the hel", "p")).prompt.ends_with("thanks for the hel"));
    EXPECT_TRUE(request(requestField("Meet in room B12")).prompt.ends_with("Meet in room B12"));
}

TEST_F(SuggestionRequestFactoryTest, PreviewIsTheInstructionPreviewForTheOnDeviceEngineOnly)
{
    SuggestionRequestBuildResult result = build(requestField("Hello there"));
    EXPECT_EQ(result.promptPreview, result.request.prompt);

    settings_.selectedEngine = SuggestionEngineKind::appleIntelligence;
    result = build(requestField("Hello there"));
    EXPECT_EQ(result.promptPreview, instructionPromptPreview(result.request));
}

TEST_F(SuggestionRequestFactoryTest, ACounterThatCannotCountGivesTheApproximateAllocation)
{
    const SideInputs side{.clipboard = "Room 4 at ten", .screen = "Inbox Offsite planning"};
    const SuggestionRequest approximate = request(requestField("Hello"), side);

    std::vector<std::string> counted;
    SideInputs silent = side;
    silent.tokenCounter = [&](std::string value) -> foundation::Task<std::optional<int64_t>> {
        EXPECT_TRUE(executor_.isMainThread());
        counted.push_back(value);
        co_return std::nullopt;
    };
    EXPECT_EQ(request(requestField("Hello"), silent), approximate);
    EXPECT_FALSE(counted.empty());

    // Exact counts decide: texts far dearer than estimated do not fit at all.
    SideInputs dear = side;
    dear.tokenCounter = [](std::string) -> foundation::Task<std::optional<int64_t>> {
        co_await foundation::sleepFor(0.01);
        co_return 10'000;
    };
    const SuggestionRequest exact = request(requestField("Hello"), dear);
    EXPECT_EQ(exact.clipboardContext, std::nullopt);
    EXPECT_EQ(exact.visualContextSummary, std::nullopt);
}

TEST_F(SuggestionRequestFactoryTest, BuiltAtOnceItIsTheAwaitedRequestOrNoneWhileACountIsMissing)
{
    // Exact counts: twice the characters, far dearer than the estimate, so that they decide.
    const auto exactCount = [](std::string_view value) { return static_cast<int64_t>(value.size()) * 2; };
    SideInputs counted{.clipboard = "Room 4 at ten", .screen = std::string(400, 'x') + " Inbox Offsite planning"};
    counted.tokenCounter = [&](std::string value) -> foundation::Task<std::optional<int64_t>> {
        co_return exactCount(value);
    };
    const SuggestionRequestBuildResult awaited = build(requestField("Hello"), counted);
    const SuggestionRequestBuildResult estimated =
        build(requestField("Hello"), {.clipboard = counted.clipboard, .screen = counted.screen});
    ASSERT_NE(awaited, estimated);

    std::vector<std::string> asked;
    const SuggestionRequestFactory::KnownTokenCount allKnown = [&](std::string_view value) {
        asked.emplace_back(value);
        return std::optional(exactCount(value));
    };
    const SuggestionRequestFactory::KnownTokenCount noneKnown = [](std::string_view) {
        return std::optional<int64_t>();
    };
    const auto now = [&](const SideInputs& side, const SuggestionRequestFactory::KnownTokenCount& known) {
        return SuggestionRequestFactory::buildRequestNow(requestField("Hello"), settings_, configuration_,
                                                         side.clipboard, side.personalization, side.screen,
                                                         side.previousUserInputs, known);
    };
    EXPECT_EQ(now(counted, allKnown), awaited);
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(now(counted, noneKnown), std::nullopt);
    // Without exact counts the approximate ones serve, as when awaited without a counter.
    EXPECT_EQ(now(counted, {}), estimated);
    // Without side texts nothing needs counting.
    EXPECT_EQ(now({}, noneKnown), build(requestField("Hello")));
}

TEST_F(SuggestionRequestFactoryTest, PromptsCarryRedactedCaretTextsWhileTheRequestKeepsTheFieldsText)
{
    const std::string before = "Use the key ghp_abcdefghijklmnopqrstuvwx1234 to deploy the";
    const std::string after = " app with token ghp_zyxwvutsrqponmlkjihgfedcba9876 today";
    settings_.selectedEngine = SuggestionEngineKind::appleIntelligence;
    const SuggestionRequestBuildResult result = build(requestField(before, after));
    const SuggestionRequest& built = result.request;

    EXPECT_EQ(built.prefixText, before);
    EXPECT_EQ(built.suffixText, after);
    EXPECT_EQ(built.promptPrefixText, "Use the key redacted credential to deploy the");
    EXPECT_EQ(built.promptSuffixText, " app with token redacted credential today");
    for (const std::string& prompt : {built.prompt, instructionUserPrompt(built), result.promptPreview}) {
        EXPECT_FALSE(contains(prompt, "ghp_")) << prompt;
        EXPECT_TRUE(contains(prompt, "redacted credential")) << prompt;
    }

    // The same holds when the prompt stops before the word being typed.
    const SuggestionRequest typing =
        request(requestField("Use the key ghp_abcdefghijklmnopqrstuvwx1234 to deploy the ap"));
    EXPECT_FALSE(contains(typing.prompt, "ghp_"));
    EXPECT_TRUE(typing.prompt.ends_with("Use the key redacted credential to deploy the")) << typing.prompt;
}

TEST_F(SuggestionRequestFactoryTest, TextIsRedactedBeforeTheWindowCutsIt)
{
    configuration_.maxPrefixCharacters = 40;
    const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
    const SuggestionRequest built = request(requestField("See " + token + " and then a few more words"));
    // A cut through the token would leave a tail that no longer looks like a token.
    EXPECT_TRUE(contains(built.prefixText, "456789"));
    EXPECT_FALSE(contains(built.promptPrefixText, "456789")) << built.promptPrefixText;
    EXPECT_FALSE(contains(built.prompt, "456789"));
}

class ScriptedAssists final : public InlineAssistSuggestionProvider {
public:
    std::optional<ShortcodeToken> currentToken(std::string_view) const override { return token; }
    bool isAssistAllowed(std::string_view, std::string_view, std::string_view, SuggestionContextMode) const override
    {
        return allowed;
    }
    std::optional<std::string> emojiSuggestion(std::string_view query,
                                               const std::vector<std::string>& recent) const override
    {
        queries.emplace_back(query);
        recentSeen = recent;
        return emoji;
    }
    std::optional<InlineAssistSuggestion> autocorrectSuggestion(std::string_view text, std::string_view,
                                                                SuggestionContextMode) const override
    {
        autocorrectTexts.emplace_back(text);
        return correction;
    }

    std::optional<ShortcodeToken> token;
    bool allowed = true;
    std::optional<std::string> emoji = "👍";
    std::optional<InlineAssistSuggestion> correction = InlineAssistSuggestion{"the ", 4};
    mutable std::vector<std::string> queries;
    mutable std::vector<std::string> recentSeen;
    mutable std::vector<std::string> autocorrectTexts;
};

TEST_F(SuggestionRequestFactoryTest, InlineAssistOffersTheEmojiForTheNormalisedShortcode)
{
    settings_.recentEmojiSelections = {"🚀"};
    ScriptedAssists assists;
    assists.token = InlineAssistSuggestionProvider::ShortcodeToken{":Thumbs_Up", "Thumbs_Up"};
    const SuggestionRequest built = request(requestField("Great job :Thumbs_Up"));

    EXPECT_EQ(SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(built, settings_, assists),
              (InlineAssistSuggestion{"👍", 10, InlineAssistSuggestion::Source::emoji}));
    EXPECT_EQ(assists.queries, std::vector<std::string>{"thumbs-up"});
    EXPECT_EQ(assists.recentSeen, std::vector<std::string>{"🚀"});
    EXPECT_TRUE(assists.autocorrectTexts.empty());
}

TEST_F(SuggestionRequestFactoryTest, InlineAssistFallsBackToAutocorrect)
{
    ScriptedAssists assists;
    const SuggestionRequest built = request(requestField("I saw teh "));
    const auto autocorrect = InlineAssistSuggestion{"the ", 4};

    // A token that normalises to one character asks for no emoji.
    assists.token = InlineAssistSuggestionProvider::ShortcodeToken{":a:", "a:"};
    EXPECT_EQ(SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(built, settings_, assists), autocorrect);
    EXPECT_TRUE(assists.queries.empty());
    EXPECT_EQ(assists.autocorrectTexts, std::vector<std::string>{"I saw teh "});

    assists.token = InlineAssistSuggestionProvider::ShortcodeToken{":smile", "smile"};
    assists.allowed = false;
    EXPECT_EQ(SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(built, settings_, assists), autocorrect);

    assists.allowed = true;
    assists.emoji.reset();
    EXPECT_EQ(SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(built, settings_, assists), autocorrect);
}

TEST_F(SuggestionRequestFactoryTest, InlineAssistSwitchesFollowTheProfileThenTheSettings)
{
    ScriptedAssists assists;
    assists.token = InlineAssistSuggestionProvider::ShortcodeToken{":smile", "smile"};
    const SuggestionRequest built = request(requestField("Hi :smile"));
    const auto assist = [&] {
        return SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(built, settings_, assists);
    };

    settings_.areEmojiSuggestionsEnabled = false;
    settings_.isAutocorrectEnabled = false;
    EXPECT_EQ(assist(), std::nullopt);

    addProfile({.bundleIdentifier = "com.example.Writer", .displayName = "Writer", .autocorrectEnabledOverride = true});
    EXPECT_EQ(assist(), (InlineAssistSuggestion{"the ", 4}));

    addProfile({.bundleIdentifier = "com.example.Writer",
                .displayName = "Writer",
                .autocorrectEnabledOverride = false,
                .emojiSuggestionsEnabledOverride = true});
    EXPECT_EQ(assist()->source, InlineAssistSuggestion::Source::emoji);

    settings_.areEmojiSuggestionsEnabled = true;
    settings_.isAutocorrectEnabled = true;
    addProfile({.bundleIdentifier = "com.example.Writer",
                .displayName = "Writer",
                .autocorrectEnabledOverride = false,
                .emojiSuggestionsEnabledOverride = false});
    EXPECT_EQ(assist(), std::nullopt);
}

TEST_F(SuggestionRequestFactoryTest, TheSharedAssistProviderGivesRealAnswers)
{
    EXPECT_EQ(SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(request(requestField("Great job :smile")),
                                                                            settings_),
              (InlineAssistSuggestion{"😊", 6, InlineAssistSuggestion::Source::emoji}));
    EXPECT_EQ(
        SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(request(requestField("I saw teh ")), settings_),
        (InlineAssistSuggestion{"the ", 4, InlineAssistSuggestion::Source::autocorrect}));
}

}  // namespace
}  // namespace quillora
