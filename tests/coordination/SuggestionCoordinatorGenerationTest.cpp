// The generation cycle, the validation of its result and the streamed partials shown while
// the engine works.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using testing::ScriptedSuggestionEngine;

std::vector<std::string> stageMessagesDuring(CoordinatorFixture& fixture, const std::function<void()>& action)
{
    std::vector<std::string> messages;
    const foundation::Subscription subscription =
        fixture->latestStageMessage.publisher().sink([&](const std::string& message) { messages.push_back(message); });
    messages.clear();
    action();
    return messages;
}

bool debugOutputHasStage(const CoordinatorFixture& fixture, const std::string& stage)
{
    return std::ranges::any_of(fixture.debugOutput.writes(), [&](const std::string& write) {
        return write.find("stage=" + stage) != std::string::npos;
    });
}

// A field of `length` characters with nothing after the caret, and text on the clipboard.
CoordinatorFixture::Options clipboardOptions(size_t length)
{
    CoordinatorFixture::Options options{
        .precedingText = std::string(length - 1, 'a') + " ",
        .prepare = [](CoordinatorFixture& fixture) { fixture.clipboard->copy("Meeting notes for Thursday"); },
    };
    options.settings.isClipboardContextEnabled = true;
    return options;
}

TEST(SuggestionCoordinatorGenerationTest, FieldsThatGetNoRequest)
{
    struct Case {
        const char* name;
        std::string precedingText;
        bool dictionaryExpansion;
        // The ghost text shown without a request, or none.
        std::optional<std::string> shown;
        std::optional<std::string> hideReason;
        SuggestionDebugState state;
    };
    const std::vector<Case> cases{
        // A word with a digit: the cycle ends where it is.
        {"word with a digit", "Order abc1", false, std::nullopt, std::nullopt, SuggestionDebugState::debouncing()},
        {"finished sentence with a dictionary expansion", "See you soon.", true, " be right back", std::nullopt,
         SuggestionDebugState::ready(" be right back", 0)},
        {"rejected text without a terminator", "see https://example.com/pa", false, std::nullopt,
         "Overlay hidden because the field has no typed text yet.", SuggestionDebugState::idle()},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = test.precedingText});
        if (test.dictionaryExpansion) {
            fixture.personalization->scriptedDictionaryMatch =
                InlineAssistSuggestion{.text = " be right back", .source = InlineAssistSuggestion::Source::dictionary};
        }
        const std::optional<std::string> prompt = fixture->latestPromptPreview.value();
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();

        EXPECT_TRUE(fixture.engine->requests().empty()) << test.name;
        EXPECT_EQ(fixture->state.value(), test.state) << test.name;
        EXPECT_EQ(fixture.overlay->shows.empty(), !test.shown) << test.name;
        if (test.shown && !fixture.overlay->shows.empty()) {
            EXPECT_EQ(fixture.overlay->shows.back().text, *test.shown) << test.name;
        }
        if (test.hideReason) {
            EXPECT_EQ(fixture->latestOverlayMessage.value(), *test.hideReason) << test.name;
        }
        if (!test.shown) {
            EXPECT_EQ(fixture->latestPromptPreview.value(), prompt) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorGenerationTest, ALocalEngineWithoutAUsableModel)
{
    struct Case {
        const char* name;
        RuntimeBootstrapState runtime;
        bool hasModel;
        std::string precedingText;
        // The failure shown, or none when the assist is offered.
        std::optional<std::string> failure;
    };
    const std::vector<Case> cases{
        {"no model file", RuntimeBootstrapState::ready("Ready"), false, "Hello there",
         "Download a local model before Quillora can generate Open Source suggestions."},
        {"failed runtime", RuntimeBootstrapState::failed("the file is damaged"), true, "Hello there",
         "Local model issue: the file is damaged"},
        {"no model file, emoji shortcode", RuntimeBootstrapState::ready("Ready"), false, "Ship it :rocket",
         std::nullopt},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = test.precedingText,
                                                               .processInfo = CoordinatorFixture::debugRun()});
        fixture.runtime->runtimeState = test.runtime;
        if (!test.hasModel) {
            fixture.runtime->models.clear();
        }
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();

        EXPECT_TRUE(fixture.engine->requests().empty()) << test.name;
        if (test.failure) {
            EXPECT_EQ(fixture->state.value(), SuggestionDebugState::failed(*test.failure)) << test.name;
            EXPECT_EQ(fixture->latestStageMessage.value(), *test.failure) << test.name;
        } else {
            EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::ready) << test.name;
            ASSERT_FALSE(fixture.overlay->shows.empty()) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorGenerationTest, ClipboardTextOnlyForFieldsLongerThan96Characters)
{
    for (const size_t length : {96U, 97U}) {
        CoordinatorFixture fixture(clipboardOptions(length));
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
        ASSERT_EQ(fixture.engine->requests().size(), 1U) << length;
        EXPECT_EQ(fixture.engine->requests()[0].clipboardContext.has_value(), length == 97) << length;
    }
}

TEST(SuggestionCoordinatorGenerationTest, TheHistoryQueryAndTheLanguageOfTheText)
{
    struct Case {
        double confidence;
        std::optional<std::string> language;
    };
    for (const Case& test : {Case{0.5, "de"}, Case{0.49, std::nullopt}}) {
        CoordinatorFixture fixture;
        fixture.history->enabled = true;
        fixture.languageRecognizer.setDefaultAnswer(platform::LanguageHypothesis{"DE", test.confidence});
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
        ASSERT_EQ(fixture.history->queries.size(), 1U) << test.confidence;
        const WritingHistoryQuery& query = fixture.history->queries[0];
        EXPECT_EQ(query.maxSamples, 4) << test.confidence;
        EXPECT_EQ(query.maxCharacters, 1200) << test.confidence;
        EXPECT_EQ(query.longestSameAppSamples, 1) << test.confidence;
        EXPECT_EQ(query.preferredLanguageCode, test.language) << test.confidence;
    }
}

TEST(SuggestionCoordinatorGenerationTest, OnlyTheLocalEnginesCountTokens)
{
    struct Case {
        SuggestionEngineKind engine;
        bool withRuntimeProvider;
        bool counts;
    };
    for (const Case& test : {Case{SuggestionEngineKind::llamaOpenSource, true, true},
                             Case{SuggestionEngineKind::hybridLocalCloud, true, true},
                             Case{SuggestionEngineKind::openAICloud, true, false},
                             Case{SuggestionEngineKind::llamaOpenSource, false, false}}) {
        const std::string name = std::string(toRawValue(test.engine)) + (test.withRuntimeProvider ? "" : " alone");
        // Side texts are what the counter measures.
        CoordinatorFixture::Options options = clipboardOptions(120);
        options.settings.selectedEngine = test.engine;
        options.withRuntimeModelProvider = test.withRuntimeProvider;
        CoordinatorFixture fixture(options);
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
        ASSERT_EQ(fixture.engine->requests().size(), 1U) << name;
        EXPECT_EQ(fixture.runtime && !fixture.runtime->countedTexts.empty(), test.counts) << name;
    }
}

TEST(SuggestionCoordinatorGenerationTest, TheSideTextsOfAFieldAreCountedOncePerModel)
{
    CoordinatorFixture fixture(clipboardOptions(120));
    const auto nextKey = [&](const std::string& character) {
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
        fixture.field->type(character);
        fixture.publishField();
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
    };
    nextKey("b");
    const size_t firstCounts = fixture.runtime->countedTexts.size();
    ASSERT_GT(firstCounts, 0U);

    // The next key's request has the same side texts: counted already, built at once.
    nextKey("c");
    EXPECT_EQ(fixture.runtime->countedTexts.size(), firstCounts);
    // Another model has another vocabulary: counted again.
    fixture.runtime->selectedModel = "other.gguf";
    nextKey("d");
    EXPECT_EQ(fixture.runtime->countedTexts.size(), 2 * firstCounts);
    // A count the runtime cannot give (no model loaded) is asked for again.
    fixture.runtime->selectedModel = "third.gguf";
    fixture.runtime->scriptedTokenCount = std::nullopt;
    nextKey("e");
    nextKey("f");
    EXPECT_EQ(fixture.runtime->countedTexts.size(), 4 * firstCounts);

    const std::vector<SuggestionRequest>& requests = fixture.engine->requests();
    ASSERT_EQ(requests.size(), 5U);
    for (const SuggestionRequest& request : requests) {
        EXPECT_EQ(request.clipboardContext, requests[0].clipboardContext);
    }
}

TEST(SuggestionCoordinatorGenerationTest, HowAnEngineCallEnds)
{
    struct Case {
        const char* name;
        ScriptedSuggestionEngine::Response response;
        bool ghostTextVisible;
        SuggestionDebugState state;
        std::string stageMessage;
        std::optional<std::string> hideReason;
    };
    const std::vector<Case> cases{
        {"cancelled, ghost text visible", ScriptedSuggestionEngine::cancelled(), true,
         SuggestionDebugState::ready("earlier", 0), "Generation cancelled; keeping the current ghost suggestion.",
         std::nullopt},
        {"cancelled, nothing visible", ScriptedSuggestionEngine::cancelled(), false, SuggestionDebugState::idle(),
         "Idle: generation cancelled before validation.", std::nullopt},
        {"failed", ScriptedSuggestionEngine::failure("The server refused the request."), false,
         SuggestionDebugState::failed("The server refused the request."), "The server refused the request.",
         "Overlay hidden because generation failed."},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture;
        if (test.ghostTextVisible) {
            fixture.overlay->show("earlier", {}, {});
            fixture->latestSuggestionPreview.set("earlier");
        }
        fixture.engine->script(test.response);
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
        EXPECT_EQ(fixture->state.value(), test.state) << test.name;
        EXPECT_EQ(fixture->latestStageMessage.value(), test.stageMessage) << test.name;
        if (test.hideReason) {
            ASSERT_FALSE(fixture.overlay->hideReasons.empty()) << test.name;
            EXPECT_EQ(fixture.overlay->hideReasons.back(), *test.hideReason) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorGenerationTest, AKeyDuringTheRequestBuildStillPublishesWhatWasBuilt)
{
    CoordinatorFixture fixture(clipboardOptions(120));
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
    // The token count is asked for while the request is built: a key arrives then.
    fixture.runtime->onTokenCount = [&](const std::string&) {
        if (fixture->work().latestWorkID == 1) {
            fixture.press(CapturedInputEvent::Kind::navigation);
        }
    };
    fixture->scheduleGeneration(0);
    const uint64_t work = fixture->work().latestWorkID;
    ASSERT_EQ(work, 1U);
    fixture.executor.runAll();

    EXPECT_TRUE(fixture.engine->requests().empty());
    EXPECT_TRUE(fixture->latestPromptPreview.value().has_value());
    EXPECT_TRUE(fixture->latestGenerationNumber.value().has_value());
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::generating());
}

TEST(SuggestionCoordinatorGenerationTest, ACycleSupersededBeforeTheBuildPublishesNothing)
{
    CoordinatorFixture fixture;
    fixture->scheduleGeneration(0);
    fixture.press(CapturedInputEvent::Kind::navigation);
    const auto messages = stageMessagesDuring(fixture, [&] { fixture.executor.runAll(); });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(fixture->latestPromptPreview.value(), std::nullopt);
    EXPECT_TRUE(fixture.engine->requests().empty());
}

// What validation does with each kind of result.
TEST(SuggestionCoordinatorGenerationTest, ValidationOfEachKindOfResult)
{
    using Outcome = PredictionDiagnosticRecord::Outcome;
    struct Case {
        const char* name;
        SuggestionResult result;
        std::function<void(CoordinatorFixture&)> arrange;
        std::vector<std::string> statistics;
        std::string hideReason;
        SuggestionDebugState::Kind state;
        std::string stage;
        std::string stageMessage;
        std::optional<Outcome> outcome;
        bool keepsGenerationDetails;
    };
    const auto none = [](CoordinatorFixture&) {};
    const std::vector<Case> cases{
        {"suppressed duplicate",
         SuggestionResult{.suppressionReason = SuggestionSuppressionReason::duplicatesTrailingText},
         none,
         {"recordGenerated", "recordSuppressed"},
         "Overlay hidden because the generated continuation was suppressed.",
         SuggestionDebugState::Kind::idle,
         "suppressed-result",
         "Suppressed generated continuation: duplicate of text after the caret.",
         Outcome::suppressed("duplicate of text after the caret"),
         true},
        {"empty",
         SuggestionResult{},
         none,
         {"recordGenerated", "recordDropped"},
         "Overlay hidden because the model returned an empty continuation.",
         SuggestionDebugState::Kind::idle,
         "empty-result",
         "Model returned an empty or whitespace-only continuation after normalization.",
         Outcome::noCandidate("empty-after-normalization"),
         true},
        {"selected text",
         SuggestionResult{.text = " and more"},
         [](CoordinatorFixture& fixture) {
             fixture.field->input().selection = CharacterRange{6, 5};
         },
         {"recordGenerated", "recordDropped"},
         "Overlay hidden because text is selected.",
         SuggestionDebugState::Kind::idle,
         "selected-text",
         "Ignored the suggestion because the current field has selected text.",
         std::nullopt,
         false},
        {"not shown: it does not fit",
         SuggestionResult{.text = " and more"},
         [](CoordinatorFixture& fixture) {
             fixture.overlay->refusesWith = "Overlay hidden: suggestion does not fit a single-line field without "
                                            "wrapping.";
         },
         {"recordGenerated", "recordShown"},
         "Overlay hidden: suggestion does not fit a single-line field without wrapping.",
         SuggestionDebugState::Kind::ready,
         "ready",
         "Accepted a non-empty normalized suggestion.",
         Outcome::noCandidate(
             "not-shown: Overlay hidden: suggestion does not fit a single-line field without wrapping."),
         true},
        {"shown",
         SuggestionResult{.text = " and more"},
         none,
         {"recordGenerated", "recordShown"},
         "",
         SuggestionDebugState::Kind::ready,
         "ready",
         "Accepted a non-empty normalized suggestion.",
         Outcome::shown(),
         true},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.processInfo = CoordinatorFixture::debugRun()});
        test.arrange(fixture);
        ScriptedSuggestionEngine::Response response = ScriptedSuggestionEngine::answer(test.result);
        fixture.engine->script(response);
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();

        EXPECT_EQ(fixture.statistics->calls, test.statistics) << test.name;
        if (!test.hideReason.empty()) {
            ASSERT_FALSE(fixture.overlay->hideReasons.empty()) << test.name;
            EXPECT_EQ(fixture.overlay->hideReasons.back(), test.hideReason) << test.name;
        }
        EXPECT_EQ(fixture->state.value().kind(), test.state) << test.name;
        EXPECT_EQ(fixture->latestStageMessage.value(), test.stageMessage) << test.name;
        EXPECT_TRUE(debugOutputHasStage(fixture, test.stage)) << test.name;
        EXPECT_EQ(fixture->latestPromptPreview.value().has_value(), test.keepsGenerationDetails) << test.name;
        ASSERT_TRUE(fixture.predictionLog) << test.name;
        if (test.outcome) {
            ASSERT_EQ(fixture.predictionLog->records.size(), 1U) << test.name;
            EXPECT_EQ(fixture.predictionLog->records[0].outcome, *test.outcome) << test.name;
        } else {
            EXPECT_TRUE(fixture.predictionLog->records.empty()) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorGenerationTest, AStaleResultIsDroppedAndTheFieldScheduledAgain)
{
    CoordinatorFixture fixture;
    ScriptedSuggestionEngine::Response stale = ScriptedSuggestionEngine::answerText(" and more");
    stale.generation = 99;
    fixture.engine->script(stale);
    fixture.engine->script(ScriptedSuggestionEngine::held(SuggestionResult{.text = " later"}));
    const uint64_t dropped = fixture->latestPipelineDiagnostics.value().staleResultDropCount;
    fixture->scheduleGeneration(0);
    const auto messages = stageMessagesDuring(fixture, [&] { fixture.executor.advance(0.1); });

    // The engine answered for generation 99; the field's is the one the cycle read.
    const uint64_t live = fixture->latestGenerationNumber.value().value_or(0);
    EXPECT_NE(
        std::ranges::find(messages, "Dropped stale result because live generation is " + std::to_string(live) + "."),
        messages.end());
    EXPECT_EQ(fixture->latestPipelineDiagnostics.value().staleResultDropCount, dropped + 1);
    EXPECT_EQ(fixture.engine->requests().size(), 2U);
    EXPECT_EQ(fixture.statistics->calls, (std::vector<std::string>{"recordGenerated", "recordDropped"}));
    fixture.engine->release();
    fixture.executor.advance(0.1);
}

TEST(SuggestionCoordinatorGenerationTest, AResultSupersededAtTheGateLeavesNoTrace)
{
    CoordinatorFixture fixture;
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
    fixture->scheduleGeneration(0);
    // The engine answers at once; the gate is still closed when a key supersedes the work.
    fixture.executor.runUntilIdle();
    fixture.press(CapturedInputEvent::Kind::navigation);
    fixture.executor.runAll();
    EXPECT_TRUE(fixture.statistics->calls.empty());
    EXPECT_TRUE(fixture.overlay->shows.empty());
}

TEST(SuggestionCoordinatorGenerationTest, AResultWithoutALiveFieldIsNotDrawnButCountsAsShown)
{
    CoordinatorFixture fixture;
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
    SuggestionPipelineDiagnostics diagnostics = fixture->latestPipelineDiagnostics.value();
    diagnostics.overlayUpdateMilliseconds = 77;
    fixture->latestPipelineDiagnostics.set(diagnostics);
    // The field flickers away just as the session opens: the coordinator waits for a second
    // such snapshot, but there is no field to draw at.
    const foundation::Subscription subscription =
        fixture->state.publisher().sink([&](const SuggestionDebugState& state) {
            if (state.kind() == SuggestionDebugState::Kind::ready) {
                fixture.focus->publish(
                    FocusSnapshot{.applicationName = "Notes", .bundleIdentifier = "com.apple.Notes"});
            }
        });
    fixture->scheduleGeneration(0);
    fixture.executor.runAll();

    EXPECT_TRUE(fixture.overlay->shows.empty());
    EXPECT_EQ(fixture->latestPipelineDiagnostics.value().overlayUpdateMilliseconds, 77);
    EXPECT_EQ(fixture.statistics->calls, (std::vector<std::string>{"recordGenerated", "recordShown"}));
    EXPECT_TRUE(fixture->interaction().activeSession);
}

TEST(SuggestionCoordinatorGenerationTest, TheLatencyBudgetLineOnlyInADebugRun)
{
    for (const bool debugRun : {true, false}) {
        CoordinatorFixture::Options options;
        if (debugRun) {
            options.processInfo = CoordinatorFixture::debugRun();
        }
        CoordinatorFixture fixture(options);
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" and more"));
        // Reading the field takes 23 ms, drawing the ghost text 9 ms.
        bool refreshed = false;
        fixture.focus->onRefresh = [&] {
            if (!refreshed) {
                refreshed = true;
                fixture.executor.passTime(0.023);
            }
        };
        const foundation::Subscription subscription =
            fixture->overlayState.publisher().sink([&](const OverlayState& state) {
                if (state.isVisible()) {
                    fixture.executor.passTime(0.009);
                }
            });
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();

        const SuggestionPipelineDiagnostics& diagnostics = fixture->latestPipelineDiagnostics.value();
        EXPECT_EQ(diagnostics.focusRefreshMilliseconds, 23) << debugRun;
        EXPECT_EQ(diagnostics.overlayUpdateMilliseconds, 9) << debugRun;
        // Counted in every run, for the debug report.
        EXPECT_EQ(diagnostics.focusRefreshBudgetBreachCount, 1) << debugRun;
        EXPECT_EQ(diagnostics.requestBuildBudgetBreachCount, 0) << debugRun;
        EXPECT_EQ(diagnostics.overlayUpdateBudgetBreachCount, 1) << debugRun;
        const std::vector<std::string>& writes = fixture.debugOutput.writes();
        const bool printed = std::ranges::any_of(writes, [](const std::string& write) {
            return write.find("latency budget exceeded: focusRefresh 23ms>16ms, overlayUpdate 9ms>8ms") !=
                   std::string::npos;
        });
        EXPECT_EQ(printed, debugRun);
    }
}

TEST(SuggestionCoordinatorGenerationTest, TheReplacedPrefixIsKeptWithinTheTextBeforeTheCaret)
{
    for (const int64_t count : {int64_t{99}, int64_t{-3}}) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "Hi brb"});
        fixture.engine->script(ScriptedSuggestionEngine::answer(
            SuggestionResult{.text = "be right back", .prefixReplacementCharacterCount = count}));
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
        ASSERT_TRUE(fixture->interaction().activeSession) << count;
        EXPECT_EQ(fixture->interaction().activeSession->prefixReplacementCharacterCount, count < 0 ? 0 : 6) << count;
    }
}

TEST(SuggestionCoordinatorGenerationTest, StreamedPartials)
{
    struct Case {
        const char* name;
        std::vector<ScriptedSuggestionEngine::Partial> partials;
        // Changes the field between the partials, at 25 ms.
        std::function<void(CoordinatorFixture&)> midway;
        std::vector<std::string> drawn;
        std::optional<std::string> hideReason;
        // Runs before the cycle is scheduled.
        std::function<void(CoordinatorFixture&)> before = [](CoordinatorFixture&) {};
        bool useFocusTrackingModel = false;
    };
    const auto none = [](CoordinatorFixture&) {};
    // The screenshot shortcut was pressed at visible ghost text, and a cycle began while its hold
    // lasts (the focus model publishes only a field that changed, so reading the same field keeps
    // the hold). The screenshot launcher then takes focus: the coordinator ignores that
    // snapshot, the stream does not.
    const auto holdForScreenshot = [](CoordinatorFixture& fixture) {
        fixture.showGhostText(" earlier", false);
        fixture->holdForScreenshotShortcut();
        ASSERT_TRUE(fixture->screenshotHold());
    };
    const auto moveFocus = [](CoordinatorFixture& fixture) {
        ASSERT_TRUE(fixture->screenshotHold());
        FocusedInputSnapshot launcher = testing::fieldSnapshot("");
        launcher.bundleIdentifier = "com.apple.screenshot.launcher";
        launcher.processIdentifier = 777;
        fixture.field->snapshot = testing::focusSnapshotOf(launcher);
        fixture.publishField();
        EXPECT_TRUE(fixture->screenshotHold());
    };
    const std::vector<Case> cases{
        {"drawn once the gate is open, throttled",
         {{0.016, ""}, {0.035, " a"}, {0.045, " ab"}, {0.06, " abc"}},
         none,
         {" a", " abc"},
         std::nullopt},
        {"a first partial before the gate stops the stream", {{0.005, " a"}, {0.03, " ab"}}, none, {}, std::nullopt},
        {"focus moved to another field",
         {{0.02, " a"}, {0.04, " ab"}},
         moveFocus,
         {" a"},
         "Overlay hidden because streaming focus moved to another field.",
         holdForScreenshot,
         true},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = test.useFocusTrackingModel});
        fixture.engine->script(
            ScriptedSuggestionEngine::answer(SuggestionResult{.text = " abcd", .latency = 0.1}, 0.1, test.partials));
        test.before(fixture);
        const size_t showsBefore = fixture.overlay->shows.size();
        fixture->scheduleGeneration(0);
        fixture.executor.advance(0.025);
        test.midway(fixture);
        const SuggestionDebugState state = fixture->state.value();
        fixture.executor.advance(0.06);

        std::vector<std::string> drawn;
        for (size_t index = showsBefore; index < fixture.overlay->shows.size(); ++index) {
            const auto& show = fixture.overlay->shows[index];
            EXPECT_FALSE(show.geometry.showsAcceptanceHint) << test.name;
            drawn.push_back(show.text);
        }
        EXPECT_EQ(drawn, test.drawn) << test.name;
        if (!test.hideReason && !test.drawn.empty()) {
            EXPECT_EQ(fixture->state.value(), state) << test.name;
        }
        EXPECT_FALSE(fixture->interaction().activeSession) << test.name;
        EXPECT_TRUE(fixture.statistics->calls.empty()) << test.name;
        if (test.hideReason) {
            ASSERT_FALSE(fixture.overlay->hideReasons.empty()) << test.name;
            EXPECT_EQ(fixture.overlay->hideReasons.back(), *test.hideReason) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorGenerationTest, PartialsOfOldWorkOrAnotherFieldStopTheStream)
{
    CoordinatorFixture fixture;
    const std::weak_ptr<SuggestionCoordinator> weak = fixture.coordinator;
    fixture.engine->script(ScriptedSuggestionEngine::held(SuggestionResult{.text = " and more"}));
    fixture->scheduleGeneration(0);
    const uint64_t work = fixture->work().latestWorkID;
    fixture.executor.advance(0.02);
    const std::string message = fixture->latestOverlayMessage.value();
    const size_t hides = fixture.overlay->hideReasons.size();

    // A partial of another field, 10 ms after the last one drawn, with no ghost text visible.
    FocusedInputContext elsewhere = fixture.liveContext(1);
    elsewhere.focusChangeSequence += 1;
    std::optional<foundation::WallTime> last = fixture.executor.now() - 0.01;
    EXPECT_FALSE(SuggestionCoordinator::handleStreamingPartial(weak, " a", work, last, elsewhere));
    EXPECT_EQ(fixture.overlay->hideReasons.size(), hides);
    EXPECT_EQ(fixture->latestOverlayMessage.value(), message);

    // Any partial of superseded work, before anything else is looked at.
    fixture.press(CapturedInputEvent::Kind::navigation);
    std::optional<foundation::WallTime> none;
    EXPECT_FALSE(SuggestionCoordinator::handleStreamingPartial(weak, " a", work, none, fixture.liveContext(1)));
    EXPECT_FALSE(none);
    EXPECT_TRUE(fixture.overlay->shows.empty());
    fixture.engine->release();
    fixture.executor.advance(0.1);
}

}  // namespace
}  // namespace quillora
