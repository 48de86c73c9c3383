// The road of one keystroke to ghost text, end to end on the coordinator fixture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "foundation/Task.h"
#include "support/CoordinatorFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using testing::millisecondsSince;
using testing::ScriptedSuggestionEngine;
using Kind = CapturedInputEvent::Kind;

// Records when the settle check looks at the field: each time it is handed to the scheduler,
// the moment it will run, in milliseconds since `start`.
void recordSettleLooks(CoordinatorFixture& fixture, foundation::WallTime start, std::vector<int64_t>& looks)
{
    fixture.settleScheduler = [&fixture, start, &looks](double delay, foundation::Job action) {
        looks.push_back(millisecondsSince(fixture.executor, start) + static_cast<int64_t>(std::llround(delay * 1000)));
        fixture.executor.runAfter(delay, std::move(action));
    };
}

TEST(SuggestionCoordinatorKeystrokeRoadTest, OneTypedCharacterBecomesGhostText)
{
    CoordinatorFixture fixture(
        CoordinatorFixture::Options{.precedingText = "Hello ther", .processInfo = CoordinatorFixture::debugRun()});
    SuggestionCoordinator& coordinator = *fixture;
    const size_t unobservedBefore = foundation::unobservedTaskErrorCount();
    std::vector<SuggestionDebugState::Kind> states;
    const foundation::Subscription stateSubscription =
        coordinator.state.publisher().sink([&](const SuggestionDebugState& state) { states.push_back(state.kind()); });
    std::vector<std::string> stageMessages;
    const foundation::Subscription stageSubscription = coordinator.latestStageMessage.publisher().sink(
        [&](const std::string& message) { stageMessages.push_back(message); });
    states.clear();
    stageMessages.clear();

    // The host shows the key 20 ms after it; the engine answers 40 ms after the request.
    const foundation::WallTime start = fixture.executor.now();
    std::vector<int64_t> looks;
    recordSettleLooks(fixture, start, looks);
    fixture.executor.runAfter(0.02, [&] { fixture.field->type("e"); });
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" Talk soon.", 0.04));

    EXPECT_FALSE(fixture.press(Kind::textMutation, "e"));
    fixture.executor.advance(0.2);

    EXPECT_EQ(looks, (std::vector<int64_t>{12, 28}));
    ASSERT_EQ(coordinator.keystrokeTimestamps().size(), 1U);
    EXPECT_EQ(millisecondsSince(fixture.executor, coordinator.keystrokeTimestamps()[0]), 200 - 28);
    ASSERT_EQ(fixture.engine->requests().size(), 1U);
    EXPECT_EQ(fixture.engine->requests()[0].prefixText, "Hello there");

    EXPECT_EQ(states, (std::vector<SuggestionDebugState::Kind>{
                          SuggestionDebugState::Kind::debouncing, SuggestionDebugState::Kind::debouncing,
                          SuggestionDebugState::Kind::generating, SuggestionDebugState::Kind::ready}));
    const std::vector<std::string> expectedStages{
        // Publishing the field runs the focus handling, which schedules; then the settle check
        // schedules again.
        "Generating while coalescing presentation for 15ms (adaptive debounce).",
        "Generating while coalescing presentation for 15ms (adaptive debounce).",
        "Requesting a completion for field-1.",
        "Accepted a non-empty normalized suggestion.",
    };
    EXPECT_EQ(stageMessages, expectedStages);

    ASSERT_TRUE(coordinator.interaction().activeSession);
    EXPECT_EQ(coordinator.interaction().activeSession->fullText, " Talk soon.");
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::ready(" Talk soon.", 0.04));
    EXPECT_EQ(coordinator.latestLatencyMilliseconds.value(), 40);
    EXPECT_EQ(coordinator.latestAcceptanceAction.value(), "Generated new suggestion.");
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), " Talk soon.");
    EXPECT_EQ(coordinator.latestFullSuggestionPreview.value(), " Talk soon.");
    ASSERT_EQ(fixture.overlay->shows.size(), 1U);
    EXPECT_EQ(fixture.overlay->shows[0].text, " Talk soon.");
    EXPECT_TRUE(fixture.overlay->shows[0].geometry.showsAcceptanceHint);
    EXPECT_EQ(fixture.statistics->calls, (std::vector<std::string>{"recordGenerated", "recordShown"}));

    const SuggestionPipelineDiagnostics& diagnostics = coordinator.latestPipelineDiagnostics.value();
    EXPECT_EQ(diagnostics.focusRefreshMilliseconds, 0);
    EXPECT_EQ(diagnostics.requestBuildMilliseconds, 0);
    EXPECT_EQ(diagnostics.generationMilliseconds, 40);
    EXPECT_EQ(diagnostics.overlayUpdateMilliseconds, 0);
    EXPECT_EQ(diagnostics.debounceMilliseconds, 15);

    ASSERT_TRUE(fixture.predictionLog);
    ASSERT_EQ(fixture.predictionLog->records.size(), 1U);
    EXPECT_EQ(fixture.predictionLog->records[0].outcome, PredictionDiagnosticRecord::Outcome::shown());
    const std::vector<std::string>& output = fixture.debugOutput.writes();
    EXPECT_TRUE(std::ranges::any_of(output, [](const std::string& write) {
        return write.find("[Suggestion normalized-output] stage=ready") != std::string::npos;
    }));
    // Where the key's time went, stage by stage: the settle check found it in the field at
    // 28 ms, and the engine's answer, 40 ms after the request and after the 15 ms presentation
    // delay, was drawn at once, 68 ms after the key.
    const auto measured = [&](const std::string& stage) {
        std::vector<std::string> values;
        for (const std::string& write : output) {
            if (const size_t at = write.find("[Latency] " + stage + " "); at != std::string::npos) {
                values.push_back(write.substr(at + stage.size() + 11, write.find('\n', at) - at - stage.size() - 11));
            }
        }
        return values;
    };
    EXPECT_EQ(measured("keyDelivery"), std::vector<std::string>{"0.00ms"});
    EXPECT_EQ(measured("settle"), std::vector<std::string>{"28.00ms"});
    EXPECT_EQ(measured("debounce"), (std::vector<std::string>{"15.00ms", "15.00ms"}));
    EXPECT_EQ(measured("engine"), std::vector<std::string>{"40.00ms"});
    EXPECT_EQ(measured("gateWait"), std::vector<std::string>{"0.00ms"});
    EXPECT_EQ(measured("keyToGhost"), std::vector<std::string>{"68.00ms"});
    EXPECT_EQ(foundation::unobservedTaskErrorCount(), unobservedBefore);
}

// With the focus tracking model the typed key is predicted into the field at once: that
// publication runs the focus handling, which schedules, before the settle check is armed.
TEST(SuggestionCoordinatorKeystrokeRoadTest, OptimisticTypingRunsTheFocusHandlingBeforeTheSettleCheck)
{
    CoordinatorFixture fixture(
        CoordinatorFixture::Options{.useFocusTrackingModel = true, .precedingText = "Hello ther"});
    SuggestionCoordinator& coordinator = *fixture;
    const size_t unobservedBefore = foundation::unobservedTaskErrorCount();
    std::vector<std::string> order;
    std::vector<std::string> published;
    const foundation::Subscription focusSubscription = fixture.focusTrackingModel->snapshotPublisher().sink(
        [&](const FocusSnapshot& snapshot) { published.push_back(snapshot.context->precedingText); });
    // The coordinator's own subscription comes first, so the schedule is seen from the state.
    const foundation::Subscription stateSubscription =
        coordinator.state.publisher().sink([&](const SuggestionDebugState& state) {
            if (state.kind() == SuggestionDebugState::Kind::debouncing) {
                order.push_back("scheduled after predicting " +
                                fixture.focusTrackingModel->optimisticPrecedingText.value_or("nothing"));
            }
        });
    fixture.settleScheduler = [&](double delay, foundation::Job action) {
        order.emplace_back("settle check");
        fixture.executor.runAfter(delay, std::move(action));
    };
    order.clear();
    published.clear();
    fixture.executor.runAfter(0.02, [&] { fixture.field->type("e"); });
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" world"));

    EXPECT_FALSE(fixture.press(Kind::textMutation, "e"));
    EXPECT_EQ(published, std::vector<std::string>{"Hello there"});
    EXPECT_EQ(order, (std::vector<std::string>{"scheduled after predicting Hello there", "settle check"}));
    const FocusSnapshot predicted = fixture.focusTrackingModel->snapshot();
    EXPECT_EQ(predicted.context->precedingText, "Hello there");
    EXPECT_EQ(predicted.context->selection, (CharacterRange{11, 0}));

    // The first cycle already asked for the predicted text; its ghost text appears after the
    // debounce, and the settle check, done at 28 ms, finds it in place.
    fixture.executor.advance(0.2);
    ASSERT_EQ(fixture.engine->requests().size(), 1U);
    EXPECT_EQ(fixture.engine->requests()[0].prefixText, "Hello there");
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::ready(" world", 0.04));
    ASSERT_FALSE(fixture.overlay->shows.empty());
    EXPECT_EQ(fixture.overlay->shows.back().text, " world");
    EXPECT_EQ(fixture.overlay->state(), OverlayState::visible(" world", fixture.overlay->shows.back().geometry));
    EXPECT_EQ(foundation::unobservedTaskErrorCount(), unobservedBefore);
}

// The typed key's prediction starts the engine call at once. The key's settle check looks at
// the field as the application reports it, so it finds the key there at its first look after
// the application shows it; when the field then reads as predicted, the engine call already
// running is the one for it and goes on, so its ghost text comes when that call ends. Started
// again, each generation would lose the time it had run, and keys typed at a steady pace would
// outdate every one of them before it ended.
TEST(SuggestionCoordinatorKeystrokeRoadTest, TheSettleCheckLeavesTheGenerationOfTheKeysPredictionRunning)
{
    struct Case {
        const char* name;
        // What the application shows 20 ms after the key.
        std::string shown;
        std::vector<std::string> requested;
        // When the ghost text is drawn, in milliseconds after the key.
        int64_t ghostAt;
    };
    const std::vector<Case> cases{
        {"the field shows the key", "Hello there", {"Hello there"}, 100},
        // The application changed more than the key (its own completion): the prediction was
        // wrong, and the settle check starts the work for the field's own text at its first
        // look after the change.
        {"the field shows more than the key", "Hello there,", {"Hello there", "Hello there,"}, 128},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CoordinatorFixture fixture(
            CoordinatorFixture::Options{.useFocusTrackingModel = true, .precedingText = "Hello ther"});
        SuggestionCoordinator& coordinator = *fixture;
        const foundation::WallTime start = fixture.executor.now();
        std::vector<int64_t> looks;
        recordSettleLooks(fixture, start, looks);
        fixture.executor.runAfter(0.02, [&] { fixture.field->setText(test.shown); });
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" world", 0.1));
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" world", 0.1));

        EXPECT_FALSE(fixture.press(Kind::textMutation, "e"));
        std::optional<int64_t> ghostAt;
        for (int step = 0; step < 300; ++step) {
            fixture.executor.advance(0.001);
            if (!ghostAt && !fixture.overlay->shows.empty()) {
                ghostAt = millisecondsSince(fixture.executor, start);
            }
        }

        EXPECT_EQ(looks, (std::vector<int64_t>{12, 28}));
        std::vector<std::string> requested;
        for (const SuggestionRequest& request : fixture.engine->requests()) {
            requested.push_back(request.prefixText);
        }
        EXPECT_EQ(requested, test.requested);
        EXPECT_EQ(ghostAt, test.ghostAt);
        EXPECT_EQ(coordinator.state.value().kind(), SuggestionDebugState::Kind::ready);
    }
}

// A reading of the field can fail for a moment (a busy application answers after the time
// limit): keys typed then still get their suggestion once the field reads whole again.
TEST(SuggestionCoordinatorKeystrokeRoadTest, KeysTypedWhileTheFieldCouldNotBeReadAreSuggestedForOnceItCanBe)
{
    CoordinatorFixture fixture(
        CoordinatorFixture::Options{.useFocusTrackingModel = true, .precedingText = "Hello ther"});
    fixture.field->snapshot.capability = FocusCapability::unsupported("Missing selection range.");
    fixture.publishField();
    fixture.field->type("e");
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" world"));

    EXPECT_FALSE(fixture.press(Kind::textMutation, "e"));
    EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::disabled);
    fixture.field->snapshot.capability = FocusCapability::supported();
    fixture.executor.advance(0.3);
    ASSERT_EQ(fixture.engine->requests().size(), 1U);
    EXPECT_EQ(fixture.engine->requests()[0].prefixText, "Hello there");
    EXPECT_EQ(fixture.overlay->shows.back().text, " world");

    // A field that stays unreadable gets no request.
    fixture.field->snapshot.capability = FocusCapability::unsupported("Missing selection range.");
    fixture.publishField();
    fixture.field->type(",");
    EXPECT_FALSE(fixture.press(Kind::textMutation, ","));
    fixture.executor.advance(0.3);
    EXPECT_EQ(fixture.engine->requests().size(), 1U);

    // ... until it reads whole again, seconds after the keys (an application that answers
    // nothing for a while): what was typed meanwhile is suggested for then.
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" my friend"));
    fixture.executor.advance(2.0);
    fixture.field->snapshot.capability = FocusCapability::supported();
    fixture.publishField();
    fixture.executor.advance(0.3);
    ASSERT_EQ(fixture.engine->requests().size(), 2U);
    EXPECT_EQ(fixture.engine->requests()[1].prefixText, "Hello there,");

    // The same when the application answers nothing at all for a while, so that no field is
    // known to have the focus while the keys are typed.
    const FocusSnapshot answering = fixture.field->snapshot;
    fixture.field->snapshot =
        FocusSnapshot{.applicationName = answering.applicationName,
                      .bundleIdentifier = answering.bundleIdentifier,
                      .capability = FocusCapability::unsupported("No focused Accessibility element.")};
    fixture.publishField();
    EXPECT_FALSE(fixture.press(Kind::textMutation, " "));
    fixture.executor.advance(0.3);
    EXPECT_EQ(fixture.engine->requests().size(), 2U);
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" again"));
    fixture.executor.advance(2.0);
    fixture.field->snapshot = answering;
    fixture.field->type(" ");
    fixture.publishField();
    fixture.executor.advance(0.3);
    ASSERT_EQ(fixture.engine->requests().size(), 3U);
    EXPECT_EQ(fixture.engine->requests()[2].prefixText, "Hello there, ");

    // A reading that fails right after a key whose text was already read (the key's own
    // prediction, or a reading before the application's glitch): the field reads again as it
    // was, and the key still gets its suggestion.
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" soon"));
    fixture.field->type("w");
    EXPECT_FALSE(fixture.press(Kind::textMutation, "w"));
    fixture.publishField();
    fixture.field->snapshot.capability = FocusCapability::unsupported("Missing selection range.");
    fixture.publishField();
    fixture.executor.advance(0.3);
    EXPECT_EQ(fixture.engine->requests().size(), 3U);
    fixture.field->snapshot.capability = FocusCapability::supported();
    fixture.publishField();
    fixture.executor.advance(0.3);
    ASSERT_EQ(fixture.engine->requests().size(), 4U);
    EXPECT_EQ(fixture.engine->requests()[3].prefixText, "Hello there, w");
}

}  // namespace
}  // namespace quillora
