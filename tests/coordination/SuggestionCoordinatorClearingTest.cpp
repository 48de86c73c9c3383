#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;

// The published values a refresh may change, for comparing before and after.
struct PublishedValues {
    SuggestionDebugState state;
    OverlayState overlay;
    std::string overlayMessage;
    std::string stageMessage;
    std::optional<std::string> preview;
    std::optional<uint64_t> generation;

    explicit PublishedValues(const SuggestionCoordinator& coordinator)
        : state(coordinator.state.value()), overlay(coordinator.overlayState.value()),
          overlayMessage(coordinator.latestOverlayMessage.value()),
          stageMessage(coordinator.latestStageMessage.value()), preview(coordinator.latestSuggestionPreview.value()),
          generation(coordinator.latestGenerationNumber.value())
    {
    }

    bool operator==(const PublishedValues&) const = default;
};

// The suggestion " quick reply" shown in a field that read "Hello there" when it was made.
class SuggestionCoordinatorClearingTest : public ::testing::TestWithParam<bool> {
protected:
    static CoordinatorFixture::Options options(bool minimal)
    {
        CoordinatorFixture::Options options = CoordinatorFixture::servicesOptions(!minimal);
        return options;
    }

    void showSuggestion(std::string fullText = " quick reply")
    {
        FocusedInputSnapshot base = fixture.field->input();
        base.observedCharWidth = 8;
        fixture.field->input().observedCharWidth = 8;
        fixture.publishField();
        const FocusedInputContext context = coordinator.interactionState.contextBuffer.update(base);
        coordinator.interactionState.activeSession = testing::generatedSession(context, std::move(fullText));
        coordinator.latestGenerationNumber.set(context.generation);
        coordinator.latestPromptPreview.set("prompt");
        coordinator.publishSessionPreviews(*coordinator.interactionState.activeSession, "Generated new suggestion.");
        coordinator.repinVisibleSuggestion(context);
    }

    CoordinatorFixture fixture{options(GetParam())};
    SuggestionCoordinator& coordinator = *fixture;
};

INSTANTIATE_TEST_SUITE_P(ServiceSets, SuggestionCoordinatorClearingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutOptionalServices" : "AllServices"; });

TEST_P(SuggestionCoordinatorClearingTest, SwitchedOffTheCoordinatorStopsAndForgetsEverything)
{
    showSuggestion();
    const FocusedInputSnapshot field = fixture.field->input();
    const uint64_t generation = coordinator.interactionState.contextBuffer.currentContext()->generation;
    coordinator.interactionState.recordReuseSnapshot(
        {SuggestionPromotionBranch{
            .displayText = " quick reply", .logProbability = -0.1, .sourceRank = 0, .tokenCount = 2}},
        *coordinator.interactionState.contextBuffer.currentContext());
    ASSERT_FALSE(coordinator.interactionState.reuseHistory.snapshots().empty());
    coordinator.postExhaustionArm = PostExhaustionAcceptanceWindow::Arm::opening(fixture.executor.now(), "Hello");
    coordinator.pendingQueuedAcceptSuffix = " next";
    const uint64_t workBefore = coordinator.workController->latestWorkID;
    fixture.visualContext->resets.clear();

    coordinator.settingsSnapshot.isGloballyEnabled = false;
    coordinator.refreshAvailability();

    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::disabled("Quillora is turned off."));
    EXPECT_EQ(coordinator.latestStageMessage.value(), "Disabled: Quillora is turned off.");
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden("Quillora is turned off."));
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Quillora is turned off.");
    EXPECT_TRUE(coordinator.interactionState.reuseHistory.snapshots().empty());
    EXPECT_FALSE(coordinator.postExhaustionArm);
    EXPECT_FALSE(coordinator.pendingQueuedAcceptSuffix);
    EXPECT_FALSE(coordinator.interactionState.activeSession);
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), std::nullopt);
    EXPECT_EQ(coordinator.latestPromptPreview.value(), std::nullopt);
    EXPECT_EQ(coordinator.latestGenerationNumber.value(), std::nullopt);
    EXPECT_EQ(coordinator.workController->latestWorkID, workBefore + 1);
    EXPECT_EQ(fixture.visualContext->resets, std::vector<bool>{true});
    EXPECT_EQ(coordinator.interactionState.contextBuffer.update(field).generation, generation + 2);

    // The gate passes again: the disabled state gives way to idle.
    coordinator.settingsSnapshot.isGloballyEnabled = true;
    coordinator.refreshAvailability();
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
}

TEST_P(SuggestionCoordinatorClearingTest, KeepingTheScreenContextSkipsOnlyItsReset)
{
    fixture.visualContext->resets.clear();
    coordinator.enterDisabledStateKeepingVisualContext("No focused text input.");
    EXPECT_TRUE(fixture.visualContext->resets.empty());
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::disabled("No focused text input."));
    EXPECT_EQ(coordinator.latestStageMessage.value(), "Disabled: No focused text input.");
}

TEST_P(SuggestionCoordinatorClearingTest, APassingGateLeavesAReadyStateAlone)
{
    showSuggestion();
    const SuggestionDebugState ready = coordinator.state.value();
    ASSERT_EQ(ready.kind(), SuggestionDebugState::Kind::ready);
    coordinator.refreshAvailability();
    EXPECT_EQ(coordinator.state.value(), ready);
}

TEST_P(SuggestionCoordinatorClearingTest, ASnapshotWithoutAFieldWaitsForAPendingInsertion)
{
    showSuggestion();
    const FocusSnapshot withoutField{.applicationName = "Notes", .bundleIdentifier = "com.apple.Notes"};
    coordinator.interactionState.pendingInsertionConsumedCount = 3;
    const PublishedValues before(coordinator);
    coordinator.refreshActiveSession(withoutField);
    EXPECT_EQ(PublishedValues(coordinator), before);
    EXPECT_TRUE(coordinator.interactionState.activeSession);

    coordinator.interactionState.pendingInsertionConsumedCount.reset();
    coordinator.refreshActiveSession(withoutField);
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden("Supported"));
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Supported");
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_FALSE(coordinator.interactionState.activeSession);
    EXPECT_EQ(coordinator.latestGenerationNumber.value(), std::nullopt);

    // A blocked field is dropped with the capability's own reason.
    showSuggestion();
    coordinator.refreshActiveSession(FocusSnapshot{
        .applicationName = "Notes", .capability = FocusCapability::blocked("Secure text input is active.")});
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Secure text input is active.");
}

TEST_P(SuggestionCoordinatorClearingTest, TypedSuggestedCharactersAdvanceTheSessionAtTheLiveCaret)
{
    showSuggestion();
    fixture.field->type(" q");
    fixture.field->input().caretRect.x = 116;
    fixture.publishField();
    coordinator.refreshActiveSession(fixture.focusProvider()->snapshot());

    EXPECT_EQ(coordinator.latestAcceptanceAction.value(), "Suggestion tail advanced from live editor state.");
    EXPECT_EQ(coordinator.latestStageMessage.value(),
              "The live field state consumed 2 additional suggestion characters.");
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), "uick reply");
    EXPECT_EQ(coordinator.latestAcceptedCharacterCount.value(), 2);
    EXPECT_EQ(coordinator.state.value().kind(), SuggestionDebugState::Kind::ready);
    EXPECT_EQ(coordinator.state.value().text(), "uick reply");
    ASSERT_FALSE(fixture.overlay->shows.empty());
    EXPECT_EQ(fixture.overlay->shows.back().text, "uick reply");
    EXPECT_EQ(fixture.overlay->shows.back().geometry.caretRect.x, 116);
    EXPECT_EQ(coordinator.latestGenerationNumber.value(),
              coordinator.interactionState.contextBuffer.currentContext()->generation);
}

TEST_P(SuggestionCoordinatorClearingTest, TheWholeSuggestionTypedEndsIt)
{
    showSuggestion();
    fixture.field->type(" quick reply");
    fixture.publishField();
    coordinator.refreshActiveSession(fixture.focusProvider()->snapshot());

    EXPECT_EQ(coordinator.overlayState.value(),
              OverlayState::hidden("Overlay hidden because the active suggestion was fully consumed."));
    // The next cycle is scheduled at once.
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::debouncing());
    EXPECT_FALSE(coordinator.interactionState.activeSession);
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), std::nullopt);
    // The generation details stay for the diagnostics views.
    EXPECT_EQ(coordinator.latestPromptPreview.value(), "prompt");
}

TEST_P(SuggestionCoordinatorClearingTest, ADivergingFieldDropsTheSessionWithTheReconciliationsReason)
{
    showSuggestion();
    fixture.field->type(" x");
    const uint64_t workBefore = coordinator.workController->latestWorkID;
    fixture.publishField();
    coordinator.refreshActiveSession(fixture.focusProvider()->snapshot());
    EXPECT_FALSE(coordinator.interactionState.activeSession);
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_FALSE(coordinator.overlayState.value().isVisible());
    EXPECT_TRUE(coordinator.latestOverlayMessage.value().starts_with("Overlay hidden because"))
        << coordinator.latestOverlayMessage.value();
    EXPECT_EQ(coordinator.workController->latestWorkID, workBefore + 1);
}

TEST_P(SuggestionCoordinatorClearingTest, WithoutASessionOnlyVisibleGhostTextIsHidden)
{
    const PublishedValues before(coordinator);
    coordinator.refreshActiveSession(fixture.field->snapshot);
    EXPECT_EQ(PublishedValues(coordinator), before);
    EXPECT_TRUE(fixture.overlay->calls.empty());

    fixture.overlay->show("stale", {}, {});
    coordinator.refreshActiveSession(fixture.field->snapshot);
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Overlay hidden because no ready suggestion remains.");
    EXPECT_FALSE(coordinator.overlayState.value().isVisible());
}

TEST_P(SuggestionCoordinatorClearingTest, RepinningPlacesTheGhostTextPastTheTypedCharacters)
{
    struct Case {
        const char* name;
        std::string precedingText;
        std::string suggestion;
        double offset;
    };
    const std::vector<Case> cases{
        {"left to right", "Hello there", " quick reply", 24},
        {"right to left", "שלום", " עולם יפה", -24},
    };
    for (const Case& test : cases) {
        CoordinatorFixture local(options(GetParam()));
        FocusedInputSnapshot base = testing::fieldSnapshot(test.precedingText);
        base.observedCharWidth = 8;
        local->interactionState.activeSession =
            testing::generatedSession(FocusedInputContext::fromSnapshot(base, 1), test.suggestion, 3);
        FocusedInputContext moved = FocusedInputContext::fromSnapshot(base, 1);
        moved.caretRect.x = 300;
        local->repinVisibleSuggestion(moved);

        ASSERT_EQ(local.overlay->shows.size(), 1U) << test.name;
        const auto& shown = local.overlay->shows.back();
        EXPECT_EQ(shown.geometry.caretRect.x, 300 + test.offset) << test.name;
        EXPECT_EQ(shown.geometry.isRightToLeft, test.offset < 0) << test.name;
        EXPECT_TRUE(shown.geometry.showsAcceptanceHint) << test.name;
        EXPECT_EQ(local->latestAcceptanceAction.value(), "Re-pinned visible suggestion after caret move.") << test.name;
        EXPECT_EQ(local->state.value().kind(), SuggestionDebugState::Kind::ready) << test.name;
        EXPECT_EQ(local->acceptKeyOwnedUntil, local.executor.now() + 0.45) << test.name;
        EXPECT_EQ(local->latestPipelineDiagnostics.value().overlayUpdateMilliseconds, 0) << test.name;
    }
}

}  // namespace
}  // namespace quillora
