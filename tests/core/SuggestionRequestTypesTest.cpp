#include "core/CloudSuggestionProvider.h"
#include "core/FocusedInputContext.h"
#include "core/HybridSuggestionRefinement.h"
#include "core/InlineAssistSuggestion.h"
#include "core/SuggestionClientError.h"
#include "core/SuggestionConfiguration.h"
#include "core/SuggestionLanguagePreference.h"
#include "core/SuggestionRequest.h"
#include "core/SuggestionResult.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

FocusedInputSnapshot webSnapshot()
{
    return FocusedInputSnapshot{
        .applicationName = "Google Chrome",
        .bundleIdentifier = "com.google.Chrome",
        .processIdentifier = 901,
        .elementIdentifier = "com.google.Chrome-901-5",
        .role = "AXTextArea",
        .subrole = "AXContentEditable",
        .caretRect = {.x = 100, .y = 200, .width = 2, .height = 16},
        .inputFrameRect = foundation::Rect{.x = 90, .y = 150, .width = 600, .height = 80},
        .caretSource = "boundsForRange",
        .caretQuality = CaretGeometryQuality::derived,
        .observedCharWidth = 7.5,
        .axFontPointSize = 13,
        .precedingText = "Thanks for",
        .trailingText = " the notes",
        .selection = {.location = 10, .length = 0},
        .isSecure = false,
        .webContext = FocusedWebContext{.domain = "mail.google.com", .surface = FocusedWebContext::Surface::gmail},
        .isWebContent = true,
        .focusChangeSequence = 3,
    };
}

TEST(FocusedInputContext, CopiesEverySnapshotFieldButTheCaretSource)
{
    const FocusedInputSnapshot snapshot = webSnapshot();
    const FocusedInputContext context = FocusedInputContext::fromSnapshot(snapshot, 42);

    FocusedInputContext expected{
        .applicationName = "Google Chrome",
        .bundleIdentifier = "com.google.Chrome",
        .processIdentifier = 901,
        .elementIdentifier = "com.google.Chrome-901-5",
        .role = "AXTextArea",
        .subrole = "AXContentEditable",
        .caretRect = {.x = 100, .y = 200, .width = 2, .height = 16},
        .inputFrameRect = foundation::Rect{.x = 90, .y = 150, .width = 600, .height = 80},
        .caretQuality = CaretGeometryQuality::derived,
        .observedCharWidth = 7.5,
        .axFontPointSize = 13,
        .precedingText = "Thanks for",
        .trailingText = " the notes",
        .selection = {.location = 10, .length = 0},
        .isSecure = false,
        .webContext = FocusedWebContext{.domain = "mail.google.com", .surface = FocusedWebContext::Surface::gmail},
        .isWebContent = true,
        .focusChangeSequence = 3,
        .generation = 42,
    };
    EXPECT_EQ(context, expected);
    EXPECT_EQ(context.identityKey(), snapshot.identityKey());
}

TEST(FocusedInputContext, GenerationCountsForEqualityButNotForTheKey)
{
    const FocusedInputSnapshot snapshot = webSnapshot();
    const auto first = FocusedInputContext::fromSnapshot(snapshot, 1);
    const auto second = FocusedInputContext::fromSnapshot(snapshot, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.identityKey(), second.identityKey());
}

TEST(FocusedInputContext, KeepsEmptyAndAbsentFieldsAsTheyAre)
{
    const FocusedInputSnapshot snapshot{.applicationName = "Notes", .bundleIdentifier = "com.apple.Notes"};
    const auto context = FocusedInputContext::fromSnapshot(snapshot, 0);
    EXPECT_EQ(context.precedingText, "");
    EXPECT_FALSE(context.inputFrameRect);
    EXPECT_FALSE(context.webContext);
    EXPECT_FALSE(context.subrole);
    EXPECT_EQ(context.identityKey(), "0::0::::::plain::native");
}

TEST(SuggestionResult, ComparesPromotionBranchesElementByElement)
{
    const SuggestionResult plain{.generation = 4, .rawText = " the notes", .text = "the notes", .latency = 0.12};
    SuggestionResult branched = plain;
    branched.promotionBranches.push_back(SuggestionPromotionBranch{
        .displayText = "the notes", .logProbability = -0.4, .sourceRank = 0, .tokenCount = 2});
    EXPECT_NE(plain, branched);

    SuggestionResult suppressed = plain;
    suppressed.suppressionReason = SuggestionSuppressionReason::lowConfidence;
    EXPECT_NE(plain, suppressed);

    const HybridSuggestionRefinement refinement{
        .result = plain,
        .focusedInputIdentity = {.processIdentifier = 9, .elementIdentifier = "e", .focusChangeSequence = 1},
        .generation = 4,
        .localText = "the note",
        .startedAt = foundation::WallTime::fromTimeIntervalSince1970(10),
        .provider = CloudSuggestionProvider::anthropic};
    HybridSuggestionRefinement otherProvider = refinement;
    otherProvider.provider = CloudSuggestionProvider::grok;
    EXPECT_NE(refinement, otherProvider);
}

TEST(SuggestionClientError, DescribesEachCase)
{
    EXPECT_EQ(SuggestionClientError::cancelled().message(), "Generation was cancelled.");
    EXPECT_EQ(SuggestionClientError::unavailable("The model is loading.").message(), "The model is loading.");
    EXPECT_EQ(SuggestionClientError::generationFailed("Decode failed.").kind(),
              SuggestionClientError::Kind::generationFailed);
    EXPECT_NE(SuggestionClientError::unavailable("x"), SuggestionClientError::generationFailed("x"));
    try {
        throw SuggestionClientError::unsupportedLanguageOrLocale("Unsupported language.");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Unsupported language.");
    }
}

TEST(SuggestionConfiguration, HoldsTheBuiltInValues)
{
    const SuggestionConfiguration configuration;
    EXPECT_EQ(configuration.maxPredictionTokens, 7);
    EXPECT_EQ(configuration.debounceMilliseconds, 15);
    EXPECT_EQ(configuration.temperature, 0.1);
    EXPECT_EQ(configuration.topK, 20);
    EXPECT_EQ(configuration.topP, 0.7);
    EXPECT_EQ(configuration.minP, 0.08);
    EXPECT_EQ(configuration.repetitionPenalty, 1.05);
    EXPECT_FALSE(configuration.randomSeed);
    EXPECT_EQ(configuration.maxPrefixWords, 50);
    EXPECT_EQ(configuration.maxPrefixCharacters, 1000);
    EXPECT_EQ(configuration.maxSuffixCharacters, 192);
    EXPECT_FALSE(configuration.defaultUserName);
    EXPECT_EQ(configuration.defaultWordCountPreset, SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_EQ(configuration.focusPollIntervalMilliseconds, 80);
}

TEST(SuggestionRequest, ComparesTermsAsASetAndRulesInOrder)
{
    SuggestionRequest a;
    a.recognizedPersonalTerms = {"Quillora", "Ann"};
    a.writingStyleRules = {"Be brief", "No emoji"};
    SuggestionRequest b = a;
    b.recognizedPersonalTerms = {"Ann", "Quillora"};
    EXPECT_EQ(a, b);
    b.writingStyleRules = {"No emoji", "Be brief"};
    EXPECT_NE(a, b);
}

TEST(RawStringEnumerations, SourcesProvidersAndLanguages)
{
    EXPECT_EQ(allCases<InlineAssistSuggestion::Source>,
              (std::array{InlineAssistSuggestion::Source::autocorrect, InlineAssistSuggestion::Source::dictionary,
                          InlineAssistSuggestion::Source::emoji, InlineAssistSuggestion::Source::glossary}));
    EXPECT_EQ(fromRawValue<InlineAssistSuggestion::Source>("glossary"), InlineAssistSuggestion::Source::glossary);
    EXPECT_FALSE(fromRawValue<InlineAssistSuggestion::Source>("Emoji"));

    EXPECT_EQ(toRawValue(CloudSuggestionProvider::openAI), "openAI");
    EXPECT_EQ(fromRawValue<CloudSuggestionProvider>("grok"), CloudSuggestionProvider::grok);
    EXPECT_FALSE(fromRawValue<CloudSuggestionProvider>("openai"));

    EXPECT_EQ(allCases<SuggestionLanguagePreference>.size(), 19u);
    EXPECT_EQ(allCases<SuggestionLanguagePreference>.front(), SuggestionLanguagePreference::automatic);
    EXPECT_EQ(fromRawValue<SuggestionLanguagePreference>("chineseSimplified"),
              SuggestionLanguagePreference::chineseSimplified);
    EXPECT_EQ(displayName(SuggestionLanguagePreference::chineseTraditional), "Chinese (Traditional)");
    EXPECT_EQ(promptInstruction(SuggestionLanguagePreference::automatic),
              "Detect and match the language the user is currently writing in.");
    EXPECT_EQ(promptInstruction(SuggestionLanguagePreference::chineseSimplified),
              "Prefer Chinese (Simplified) for the continuation. If the current text is clearly in another language, "
              "match that text instead of translating it.");
    EXPECT_EQ(promptInstruction(SuggestionLanguagePreference::hinglish),
              "Prefer Hinglish/code-switched Hindi-English when the current text uses it. If the current text is "
              "clearly in another language, match that text instead of translating it.");
}

}  // namespace
}  // namespace quillora
