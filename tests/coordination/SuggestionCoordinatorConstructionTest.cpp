#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;

TEST(SuggestionCoordinatorConstructionTest, StartsIdleAndMirrorsTheOverlayAndTheScreenContext)
{
    CoordinatorFixture::Options options;
    options.prepare = [](CoordinatorFixture& fixture) {
        fixture.visualContext->currentStatus = VisualContextStatus::capturing();
        fixture.visualContext->currentExcerpt = "Quarterly plan";
    };
    CoordinatorFixture fixture(options);
    SuggestionCoordinator& coordinator = *fixture;

    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(coordinator.latestStageMessage.value(), "Idle");
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden("Overlay idle."));
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Overlay idle.");
    EXPECT_EQ(coordinator.visualContextStatus.value(), VisualContextStatus::capturing());
    EXPECT_EQ(coordinator.latestVisualContextText.value(), "Quarterly plan");
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value(), SuggestionPipelineDiagnostics{});

    fixture.visualContext->changeState(VisualContextStatus::ready(), "Roadmap");
    EXPECT_EQ(coordinator.visualContextStatus.value(), VisualContextStatus::ready());
    EXPECT_EQ(coordinator.latestVisualContextText.value(), "Roadmap");

    fixture.overlay->hide("Overlay hidden because of a test.");
    EXPECT_EQ(coordinator.overlayState.value(), OverlayState::hidden("Overlay hidden because of a test."));
}

TEST(SuggestionCoordinatorConstructionTest, OwnsAnAcceptanceControllerWithTheDefaultShortcuts)
{
    CoordinatorFixture fixture;
    const auto& controller = fixture->acceptanceController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->wordAcceptanceKeyCode, 48);
    EXPECT_EQ(controller->wordAcceptanceModifiers, 0U);
    EXPECT_EQ(controller->phraseAcceptanceKeyCode, 48);
    EXPECT_EQ(controller->phraseAcceptanceModifiers, 0x20000U);
    EXPECT_EQ(controller->fullAcceptanceKeyCode, 48);
    EXPECT_EQ(controller->fullAcceptanceModifiers, 0x100000U);
    // The permission handling of construction started it: Input Monitoring is granted.
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(controller->suggestionCoordinator.lock().get(),
              static_cast<AcceptanceTapCoordinating*>(fixture.coordinator.get()));
}

TEST(SuggestionCoordinatorConstructionTest, LaunchArgumentsAndEnvironmentDecideTheWriterAndTheColours)
{
    struct Case {
        const char* name;
        foundation::ProcessInfo process;
        bool hasWriter;
        bool colours;
    };
    const std::vector<Case> cases{
        {"plain launch", foundation::ProcessInfo({}, {"quillora"}), false, true},
        {"debug launch", CoordinatorFixture::debugRun(), true, true},
        {"NO_COLOR empty", foundation::ProcessInfo({{"NO_COLOR", ""}}, {"quillora"}), false, false},
        {"NO_COLOR set in a debug launch", CoordinatorFixture::debugRun({}, {{"NO_COLOR", "1"}}), true, false},
    };
    for (const Case& test : cases) {
        CoordinatorFixture::Options options;
        options.processInfo = test.process;
        CoordinatorFixture fixture(options);
        EXPECT_EQ(fixture->predictionDiagnosticWriter() != nullptr, test.hasWriter) << test.name;
        EXPECT_EQ(fixture.predictionLog != nullptr, test.hasWriter) << test.name;
        EXPECT_EQ(fixture->logger().colorizedOutput(), test.colours) << test.name;
    }
}

TEST(SuggestionCoordinatorConstructionTest, CalibratorAsksForScreenRecordingAtEachCall)
{
    CoordinatorFixture fixture;
    const auto& calibrator = fixture->overlayPresenter().calibrator;
    ASSERT_NE(calibrator, nullptr);
    EXPECT_FALSE(calibrator->hasScreenRecording());
    fixture.permissions->setScreenRecordingGranted(true);
    EXPECT_TRUE(calibrator->hasScreenRecording());
    fixture.permissions->setScreenRecordingGranted(false);
    EXPECT_FALSE(calibrator->hasScreenRecording());
}

TEST(SuggestionCoordinatorConstructionTest, AMissingRequiredServiceIsNamed)
{
    foundation::VirtualTimeExecutor executor;
    platform::InMemoryUserDefaults defaults;
    platform::ScriptedTextMeasurer measurer;
    platform::SimulatedEventTaps eventTaps(executor);
    try {
        SuggestionCoordinator::create({}, {.executor = executor,
                                           .standardUserDefaults = defaults,
                                           .dataFolder = "/nonexistent",
                                           .textMeasurer = measurer,
                                           .eventTaps = eventTaps});
        FAIL() << "created without services";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "SuggestionCoordinator needs a permission provider.");
    }
}

TEST(SuggestionCoordinatorConstructionTest, AReleasedCoordinatorLeavesCallbacksThatDoNothing)
{
    CoordinatorFixture fixture;
    const std::weak_ptr<SuggestionCoordinator> weak = fixture.coordinator;
    const std::shared_ptr<SuggestionAcceptanceController> controller = fixture->acceptanceController();
    fixture.coordinator.reset();
    ASSERT_TRUE(weak.expired());

    const CapturedInputEvent tab{.kind = CapturedInputEvent::Kind::acceptance, .keyCode = 48, .characters = "\t"};
    EXPECT_FALSE(fixture.inputMonitor->deliver(tab));
    ASSERT_TRUE(fixture.inputMonitor->shouldProcessEvent);
    EXPECT_FALSE(fixture.inputMonitor->shouldProcessEvent());
    EXPECT_FALSE(fixture.inputMonitor->onEvent(tab));
    fixture.inputMonitor->deliverSuppressedSyntheticInput();
    fixture.overlay->hide("Overlay hidden after the release.");
    fixture.visualContext->changeState(VisualContextStatus::ready(), "After");
    fixture.visualContext->onInjectedContextReady(FocusedInputIdentity{});
    fixture.permissions->setInputMonitoringGranted(false);
    fixture.focus->publish(FocusSnapshot{});
    fixture.settings->set(SuggestionSettingsSnapshot{.isGloballyEnabled = false});
    fixture.personalization->fireChange();
    fixture.executor.runUntilIdle();
    EXPECT_TRUE(controller->suggestionCoordinator.expired());
}

TEST(SuggestionCoordinatorConstructionTest, TheLastReleaseOnAnotherThreadRunsOnTheMainExecutor)
{
    CoordinatorFixture fixture;
    // The coordinator's services go with it: their use counts show when it is destroyed.
    const long heldWhileAlive = fixture.overlay.use_count();
    std::thread releaser([last = std::move(fixture.coordinator)]() mutable { last.reset(); });
    releaser.join();
    EXPECT_EQ(fixture.overlay.use_count(), heldWhileAlive);
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.overlay.use_count(), 1);
}

TEST(SuggestionCoordinatorConstructionTest, StageReportKeepsTheLastEightAcceptanceGateLabels)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    const std::vector<std::string> gateLabels{
        "partialVisibleNotReady", "finalReadyAcceptable", "acceptHintVisible",
        "inputMonitoringMissing", "hostTabPassedThrough", "acceptKeySwallowedWhileGenerating",
        "activeSessionMissing",   "staleField",           "secureFieldBlocked",
        "tabConflictLikely",
    };
    for (const std::string& label : gateLabels) {
        EXPECT_TRUE(SuggestionCoordinator::isAcceptanceGateStage(label)) << label;
        fixture.executor.advance(0.01);
        coordinator.reportStage(label, "Gate " + label);
        EXPECT_EQ(coordinator.latestStageMessage.value(), "Gate " + label);
    }
    const SuggestionPipelineDiagnostics diagnostics = coordinator.latestPipelineDiagnostics.value();
    EXPECT_EQ(diagnostics.acceptanceGateStages, std::vector<std::string>(gateLabels.begin() + 2, gateLabels.end()));
    EXPECT_EQ(diagnostics.lastUpdatedAt, fixture.executor.now());

    fixture.executor.advance(1);
    for (const char* label : {"acceptanceDisabled", "generating", "ready", "session-reconciled"}) {
        EXPECT_FALSE(SuggestionCoordinator::isAcceptanceGateStage(label)) << label;
        coordinator.reportStage(label, std::string("Other ") + label);
        EXPECT_EQ(coordinator.latestStageMessage.value(), std::string("Other ") + label);
    }
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value(), diagnostics);
}

TEST(SuggestionCoordinatorConstructionTest, StageReportWritesDebugOutputOnlyInADebugRunOutsideTheTestHarness)
{
    const std::string failure = "Engine rejected key sk-test-1234567890abcdef1234 for jane@example.com";
    const std::string redacted = DiagnosticRedactor::redact(failure);
    ASSERT_NE(redacted, failure);
    struct Case {
        const char* name;
        foundation::ProcessInfo process;
        bool writes;
    };
    const std::vector<Case> cases{
        {"plain launch", foundation::ProcessInfo({}, {"quillora"}), false},
        {"debug launch", CoordinatorFixture::debugRun(), true},
        {"debug launch under the test harness",
         CoordinatorFixture::debugRun({}, {{"XCTestConfigurationFilePath", "/tmp/x"}}), false},
    };
    for (const Case& test : cases) {
        CoordinatorFixture::Options options;
        options.processInfo = test.process;
        CoordinatorFixture fixture(options);
        fixture->reportStage("ready", "Accepted a non-empty normalized suggestion.", 4, 2, "ignored");
        fixture->reportStage("generating", "Requesting a completion for field-1.", 7, 3, "Prompt body");
        fixture->reportStage("failed", failure, 7, std::nullopt, "");
        const std::vector<std::string>& writes = fixture.debugOutput.writes();
        if (!test.writes) {
            EXPECT_TRUE(writes.empty()) << test.name;
            continue;
        }
        ASSERT_EQ(writes.size(), 2U) << test.name;
        EXPECT_TRUE(writes[0].find("[Suggestion prompt-input] stage=generating work=7 generation=3") !=
                    std::string::npos)
            << writes[0];
        EXPECT_TRUE(writes[0].find("----- BEGIN RAW PROMPT INPUT -----") != std::string::npos) << writes[0];
        EXPECT_EQ(writes[1],
                  "\x1b[31m[Suggestion error] stage=failed work=7 generation=n/a message=" + redacted + "\x1b[0m\n");
    }
}

}  // namespace
}  // namespace quillora
