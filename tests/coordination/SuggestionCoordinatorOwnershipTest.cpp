#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;

const std::string notReady = "Accept key passed through because no valid suggestion was ready.";
const std::string swallowedPrefix =
    "Accept key swallowed to avoid host Tab movement while the visible hint was shown. ";

SuggestionOverlayGeometry hintedGeometry()
{
    return SuggestionOverlayGeometry{.caretRect = {100, 200, 2, 18}, .showsAcceptanceHint = true};
}

TEST(SuggestionCoordinatorOwnershipTest, AKeyWithinTheWindowIsSwallowedAndAfterItPassesThrough)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    coordinator.extendAcceptKeyOwnership(0.45);
    fixture.executor.advance(0.44);
    ASSERT_TRUE(fixture.overlay->calls.empty());

    EXPECT_TRUE(coordinator.passAcceptKeyThrough(notReady, "activeSessionMissing"));
    EXPECT_EQ(coordinator.latestStageMessage.value(), swallowedPrefix + notReady);
    EXPECT_TRUE(fixture.overlay->calls.empty());
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value().acceptanceGateStages,
              std::vector<std::string>{"activeSessionMissing"});

    fixture.executor.advance(0.02);
    coordinator.state.set(SuggestionDebugState::generating());
    const uint64_t workBefore = coordinator.work().latestWorkID;
    EXPECT_FALSE(coordinator.passAcceptKeyThrough(notReady, "activeSessionMissing"));
    EXPECT_EQ(coordinator.latestStageMessage.value(), notReady);
    EXPECT_EQ(fixture.overlay->hideReasons, std::vector<std::string>{notReady});
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), notReady);
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(coordinator.work().latestWorkID, workBefore + 1);
}

TEST(SuggestionCoordinatorOwnershipTest, AVisibleHintOwnsTheKeyButMissingInputMonitoringNeverDoes)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    fixture.overlay->show("ick reply", hintedGeometry(), {});
    EXPECT_TRUE(coordinator.ownsAcceptKey());
    EXPECT_TRUE(coordinator.passAcceptKeyThrough(notReady, "activeSessionMissing"));
    EXPECT_TRUE(coordinator.overlayState.value().isVisible());

    coordinator.extendAcceptKeyOwnership(0.45);
    const std::string reason = "Keyboard access is required before Quillora can react to typing.";
    EXPECT_FALSE(coordinator.passAcceptKeyThrough(reason, "inputMonitoringMissing"));
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden(reason));

    // Ghost text without the hint does not own the key.
    fixture.executor.advance(0.5);
    fixture.overlay->show("partial", SuggestionOverlayGeometry{}, {});
    EXPECT_FALSE(coordinator.ownsAcceptKey());
}

TEST(SuggestionCoordinatorOwnershipTest, TheWindowOnlyMovesLater)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    const foundation::WallTime start = fixture.executor.now();
    coordinator.extendAcceptKeyOwnership(0.45);
    coordinator.extendAcceptKeyOwnership(0.1);
    EXPECT_EQ(coordinator.acceptKeyOwnershipEnd(), start + 0.45);
    fixture.executor.advance(0.45);
    EXPECT_TRUE(coordinator.ownsAcceptKey());
    fixture.executor.advance(0.001);
    EXPECT_FALSE(coordinator.ownsAcceptKey());
}

TEST(SuggestionCoordinatorOwnershipTest, VisibleGhostTextThatCannotBeAcceptedIsHiddenAndTheKeyStillSwallowed)
{
    struct Case {
        const char* name;
        bool generating;
        bool withSession;
        std::string stage;
        std::vector<std::string> gateStages;
    };
    const std::vector<Case> cases{
        {"ready state", false, false, "activeSessionMissing", {"activeSessionMissing"}},
        {"generating with a session", true, true, "activeSessionMissing", {"activeSessionMissing"}},
        {"generating, another refusal", true, false, "staleField", {"staleField"}},
        // A streaming partial that the accept handling could not take as shown.
        {"streaming partial",
         true,
         false,
         "activeSessionMissing",
         {"partialVisibleNotReady", "acceptKeySwallowedWhileGenerating", "activeSessionMissing"}},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        if (test.withSession) {
            fixture.presentSuggestion(" quick reply");
            ASSERT_TRUE(coordinator.interaction().activeSession) << test.name;
        }
        fixture.overlay->show("quick reply", SuggestionOverlayGeometry{}, {});
        if (test.generating) {
            coordinator.state.set(SuggestionDebugState::generating());
        }
        const uint64_t workBefore = coordinator.work().latestWorkID;
        EXPECT_TRUE(coordinator.handleAcceptWithoutReadySession("Refused.", test.stage)) << test.name;
        EXPECT_EQ(coordinator.latestPipelineDiagnostics.value().acceptanceGateStages, test.gateStages) << test.name;
        EXPECT_EQ(coordinator.work().latestWorkID, workBefore + 1) << test.name;
        EXPECT_EQ(coordinator.overlayState.value(),
                  OverlayState::hidden("Overlay hidden because the visible suggestion was no longer acceptable."))
            << test.name;
        EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle()) << test.name;
        EXPECT_EQ(coordinator.latestStageMessage.value(), "Refused.") << test.name;
        EXPECT_FALSE(coordinator.interaction().activeSession) << test.name;
    }

    // Nothing visible: the key passes through.
    CoordinatorFixture fixture;
    EXPECT_FALSE(fixture->handleAcceptWithoutReadySession(notReady, "activeSessionMissing"));
    EXPECT_EQ(fixture->latestOverlayMessage.value(), notReady);
}

TEST(SuggestionCoordinatorOwnershipTest, RefusalTextsMapToTheirStageLabels)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Accept key passed through because no valid suggestion was ready.", "activeSessionMissing"},
        {"Accept key passed through because text is currently selected.", "hostTabPassedThrough"},
        {"Accept key passed through because no visible ghost text matched the ready suggestion.",
         "activeSessionMissing"},
        {"Accept key passed through because the focused field changed.", "staleField"},
        {"Accept key passed through because no remaining suggestion text was available.", "hostTabPassedThrough"},
        {"Accept key passed through because no remaining suggestion chunk was available.", "hostTabPassedThrough"},
        {"Accept key passed through because the visible suggestion chunk was empty.", "hostTabPassedThrough"},
        {"Overlay hidden because the focused field changed or disappeared.", "staleField"},
        {"Overlay hidden because the suggestion became STALE.", "staleField"},
    };
    for (const auto& [reason, label] : cases) {
        EXPECT_EQ(SuggestionCoordinator::acceptancePreparationStage(reason), label) << reason;
    }
}

TEST(SuggestionCoordinatorOwnershipTest, BlockingReasonsMapToTheirStageLabels)
{
    CoordinatorFixture fixture;
    const auto snapshotOf = [](std::optional<std::string> bundleIdentifier) {
        return FocusSnapshot{.applicationName = "App", .bundleIdentifier = std::move(bundleIdentifier)};
    };
    struct Case {
        std::string reason;
        std::optional<std::string> bundleIdentifier;
        std::string label;
    };
    const std::vector<Case> cases{
        {"SECURE text input is active.", "com.microsoft.VSCode", "secureFieldBlocked"},
        {"Password field is sEcUrE.", std::nullopt, "secureFieldBlocked"},
        {"Quillora is disabled in Code.", "com.microsoft.VSCode", "tabConflictLikely"},
        {"Quillora is not available in terminal apps.", "com.apple.Terminal", "tabConflictLikely"},
        {"Quillora is disabled in Notes.", "com.apple.Notes", "acceptanceDisabled"},
        {"Quillora is disabled in Safari.", "com.apple.Safari", "acceptanceDisabled"},
        {"Quillora is turned off.", std::nullopt, "acceptanceDisabled"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(fixture->acceptanceBlockStage(test.reason, snapshotOf(test.bundleIdentifier)), test.label)
            << test.reason;
    }
    fixture->passAcceptKeyThrough("Quillora is turned off.", "acceptanceDisabled");
    EXPECT_EQ(fixture->latestStageMessage.value(), "Quillora is turned off.");
    EXPECT_TRUE(fixture->latestPipelineDiagnostics.value().acceptanceGateStages.empty());
}

}  // namespace
}  // namespace quillora
