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

// The suggestion " quick reply" shown in the field as it reads.
class SuggestionCoordinatorClearingTest : public ::testing::TestWithParam<bool> {
protected:
    static CoordinatorFixture::Options options(bool minimal)
    {
        CoordinatorFixture::Options options = CoordinatorFixture::servicesOptions(!minimal);
        return options;
    }

    void showSuggestion(std::string fullText = " quick reply")
    {
        fixture.field->input().observedCharWidth = 8;
        fixture.publishField();
        fixture.presentSuggestion(std::move(fullText));
        ASSERT_TRUE(coordinator.interaction().activeSession);
        coordinator.latestPromptPreview.set("prompt");
    }

    CoordinatorFixture fixture{options(GetParam())};
    SuggestionCoordinator& coordinator = *fixture;
};

INSTANTIATE_TEST_SUITE_P(ServiceSets, SuggestionCoordinatorClearingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutOptionalServices" : "AllServices"; });

TEST_P(SuggestionCoordinatorClearingTest, TheDisabledStateStopsAndForgetsEverything)
{
    // An accept key is queued after a final chunk and outlives its window; the next suggestion
    // is shown, its reuse snapshot kept.
    fixture.queueAcceptAfterFinalChunk(" and");
    fixture.executor.advance(0.9);
    showSuggestion();
    ASSERT_TRUE(coordinator.postExhaustionWindow());
    ASSERT_TRUE(coordinator.queuedAcceptSuffix());
    ASSERT_FALSE(coordinator.interaction().reuseHistory.snapshots().empty());
    const uint64_t generation = coordinator.interaction().contextBuffer.currentContext()->generation;
    const uint64_t workBefore = coordinator.work().latestWorkID;
    fixture.visualContext->resets.clear();

    // Losing keyboard access closes the availability gate.
    const std::string reason = "Keyboard access is required before Quillora can react to typing.";
    fixture.permissions->setInputMonitoringGranted(false);

    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::disabled(reason));
    EXPECT_EQ(coordinator.latestStageMessage.value(), "Disabled: " + reason);
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden(reason));
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), reason);
    EXPECT_TRUE(coordinator.interaction().reuseHistory.snapshots().empty());
    EXPECT_FALSE(coordinator.postExhaustionWindow());
    EXPECT_FALSE(coordinator.queuedAcceptSuffix());
    EXPECT_FALSE(coordinator.interaction().activeSession);
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), std::nullopt);
    EXPECT_EQ(coordinator.latestPromptPreview.value(), std::nullopt);
    EXPECT_EQ(coordinator.latestGenerationNumber.value(), std::nullopt);
    EXPECT_EQ(coordinator.work().latestWorkID, workBefore + 1);
    EXPECT_EQ(fixture.visualContext->resets, std::vector<bool>{true});
    EXPECT_FALSE(coordinator.interaction().contextBuffer.currentContext());

    // The gate passes again, long after (so the suggestion taken away does not come back): the
    // disabled state gives way to idle, and the same field, taken in again, is numbered past the
    // forgotten one.
    fixture.executor.advance(5.0);
    fixture.permissions->setInputMonitoringGranted(true);
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    ASSERT_TRUE(coordinator.interaction().contextBuffer.currentContext());
    EXPECT_EQ(coordinator.interaction().contextBuffer.currentContext()->generation, generation + 2);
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
    // A word accepted that the field does not show yet.
    ASSERT_TRUE(coordinator.handleAcceptKey(ShortcutType::word));
    ASSERT_TRUE(coordinator.interaction().pendingInsertionConsumedCount);
    const PublishedValues before(coordinator);
    coordinator.refreshActiveSession(withoutField);
    EXPECT_EQ(PublishedValues(coordinator), before);
    EXPECT_TRUE(coordinator.interaction().activeSession);

    // The field shows it: nothing is pending any more.
    fixture.field->type(" quick");
    fixture.publishField();
    ASSERT_TRUE(coordinator.interaction().activeSession);
    ASSERT_FALSE(coordinator.interaction().pendingInsertionConsumedCount);
    coordinator.refreshActiveSession(withoutField);
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden("Supported"));
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Supported");
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_FALSE(coordinator.interaction().activeSession);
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
              coordinator.interaction().contextBuffer.currentContext()->generation);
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
    EXPECT_FALSE(coordinator.interaction().activeSession);
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), std::nullopt);
    // The generation details stay for the diagnostics views.
    EXPECT_EQ(coordinator.latestPromptPreview.value(), "prompt");
}

TEST_P(SuggestionCoordinatorClearingTest, ADivergingFieldDropsTheSessionWithTheReconciliationsReason)
{
    showSuggestion();
    fixture.field->type(" x");
    const uint64_t workBefore = coordinator.work().latestWorkID;
    fixture.publishField();
    coordinator.refreshActiveSession(fixture.focusProvider()->snapshot());
    EXPECT_FALSE(coordinator.interaction().activeSession);
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_FALSE(coordinator.overlayState.value().isVisible());
    EXPECT_TRUE(coordinator.latestOverlayMessage.value().starts_with("Overlay hidden because"))
        << coordinator.latestOverlayMessage.value();
    EXPECT_EQ(coordinator.work().latestWorkID, workBefore + 1);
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
        std::string typed;
        double offset;
    };
    const std::vector<Case> cases{
        {"left to right", "Hello there", " quick reply", " qu", 24},
        {"right to left", "שלום", " עולם יפה", " עו", -24},
    };
    for (const Case& test : cases) {
        CoordinatorFixture::Options localOptions = options(GetParam());
        localOptions.precedingText = test.precedingText;
        CoordinatorFixture local(localOptions);
        local.field->input().observedCharWidth = 8;
        local.publishField();
        local.presentSuggestion(test.suggestion);
        // The first three characters of the suggestion typed.
        local.press(CapturedInputEvent::Kind::textMutation, test.typed);
        ASSERT_EQ(local->interaction().activeSession->consumedCharacterCount, 3) << test.name;
        FocusedInputContext moved = local.liveContext(1);
        moved.caretRect.x = 300;
        const size_t shows = local.overlay->shows.size();
        local->repinVisibleSuggestion(moved);

        ASSERT_EQ(local.overlay->shows.size(), shows + 1) << test.name;
        const auto& shown = local.overlay->shows.back();
        EXPECT_EQ(shown.geometry.caretRect.x, 300 + test.offset) << test.name;
        EXPECT_EQ(shown.geometry.isRightToLeft, test.offset < 0) << test.name;
        EXPECT_TRUE(shown.geometry.showsAcceptanceHint) << test.name;
        EXPECT_EQ(local->latestAcceptanceAction.value(), "Re-pinned visible suggestion after caret move.") << test.name;
        EXPECT_EQ(local->state.value().kind(), SuggestionDebugState::Kind::ready) << test.name;
        EXPECT_EQ(local->acceptKeyOwnershipEnd(), local.executor.now() + 0.45) << test.name;
        EXPECT_EQ(local->latestPipelineDiagnostics.value().overlayUpdateMilliseconds, 0) << test.name;
    }
}

}  // namespace
}  // namespace quillora
