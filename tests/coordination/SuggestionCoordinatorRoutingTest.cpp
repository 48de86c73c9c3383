// Input event and focus routing: what keys and focus snapshots do to the suggestion.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using Kind = CapturedInputEvent::Kind;

constexpr const char* typingInvalidated = "Overlay hidden because typing invalidated the current suggestion.";
constexpr const char* navigationInvalidated =
    "Overlay hidden because caret navigation invalidated the current suggestion.";
constexpr const char* shortcutInvalidated =
    "Overlay hidden because a shortcut changed the text and invalidated the current suggestion.";
constexpr const char* dismissalPressed = "Overlay hidden because a dismissal key was pressed.";
constexpr const char* fieldChanged = "Overlay hidden because the focused field changed.";

FocusSnapshot snapshotWithoutField(std::string applicationName = "Notes",
                                   std::optional<std::string> bundleIdentifier = "com.apple.Notes")
{
    return FocusSnapshot{.applicationName = std::move(applicationName),
                         .bundleIdentifier = std::move(bundleIdentifier)};
}

// A generation that answers `first` a second from now is on its way; the next one answers `next`.
void startSlowGeneration(CoordinatorFixture& fixture, std::string first, std::string next)
{
    fixture.engine->script(ScriptedSuggestionEngine::answerText(std::move(first), 1.0));
    fixture.engine->script(ScriptedSuggestionEngine::answerText(std::move(next)));
    fixture->scheduleGeneration(0);
    fixture.executor.advance(0.1);
}

TEST(SuggestionCoordinatorRoutingTest, EachKindOfKeyWithAndWithoutASession)
{
    struct Case {
        Kind kind;
        bool withSession;
        // None: nothing is hidden.
        std::optional<std::string> hideReason;
        bool becomesIdle;
        bool keepsGenerationDetails;
        bool armsSettleCheck;
    };
    const std::vector<Case> cases{
        {Kind::textMutation, false, typingInvalidated, false, false, true},
        {Kind::navigation, false, navigationInvalidated, true, false, false},
        {Kind::shortcutMutation, false, typingInvalidated, false, false, true},
        {Kind::dismissal, false, dismissalPressed, true, false, false},
        {Kind::other, false, std::nullopt, false, true, false},
        {Kind::textMutation, true, typingInvalidated, true, true, true},
        {Kind::navigation, true, navigationInvalidated, true, true, false},
        {Kind::shortcutMutation, true, shortcutInvalidated, true, true, true},
        {Kind::dismissal, true, dismissalPressed, true, true, false},
        {Kind::other, true, std::nullopt, false, true, false},
    };
    for (const Case& test : cases) {
        const std::string name =
            "kind " + std::to_string(static_cast<int>(test.kind)) + (test.withSession ? " with" : " without");
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        if (test.withSession) {
            fixture.presentSuggestion(" quick reply");
            ASSERT_TRUE(coordinator.interaction().activeSession) << name;
        }
        coordinator.state.set(SuggestionDebugState::generating());
        coordinator.latestPromptPreview.set("prompt");
        const uint64_t work = coordinator.work().latestWorkID;
        const uint64_t settle = coordinator.settleCheckGeneration();
        const size_t hides = fixture.overlay->hideReasons.size();

        EXPECT_FALSE(fixture.press(test.kind, test.kind == Kind::textMutation ? "x" : "")) << name;

        if (test.hideReason) {
            ASSERT_EQ(fixture.overlay->hideReasons.size(), hides + 1) << name;
            EXPECT_EQ(fixture.overlay->hideReasons.back(), *test.hideReason) << name;
            EXPECT_EQ(coordinator.latestOverlayMessage.value(), *test.hideReason) << name;
            EXPECT_EQ(coordinator.work().latestWorkID, work + 1) << name;
            EXPECT_FALSE(coordinator.interaction().activeSession) << name;
            EXPECT_EQ(coordinator.latestSuggestionPreview.value(), std::nullopt) << name;
        } else {
            EXPECT_EQ(fixture.overlay->hideReasons.size(), hides) << name;
            EXPECT_EQ(coordinator.work().latestWorkID, work) << name;
            EXPECT_EQ(coordinator.interaction().activeSession.has_value(), test.withSession) << name;
        }
        EXPECT_EQ(coordinator.state.value(),
                  test.becomesIdle ? SuggestionDebugState::idle() : SuggestionDebugState::generating())
            << name;
        EXPECT_EQ(coordinator.latestPromptPreview.value(),
                  test.keepsGenerationDetails ? std::optional<std::string>("prompt") : std::nullopt)
            << name;
        EXPECT_EQ(coordinator.settleCheckGeneration(), settle + (test.armsSettleCheck ? 1 : 0)) << name;
    }
}

TEST(SuggestionCoordinatorRoutingTest, AcceptKeysGoToTheAcceptHandlingAndReturnItsAnswer)
{
    struct Case {
        Kind kind;
        std::string inserted;
    };
    for (const Case& test : {Case{Kind::acceptance, " quick"}, Case{Kind::phraseAcceptance, " quick reply"},
                             Case{Kind::fullAcceptance, " quick reply"}}) {
        CoordinatorFixture fixture;
        fixture.presentSuggestion(" quick reply");
        EXPECT_TRUE(fixture.press(test.kind)) << test.inserted;
        ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
        EXPECT_EQ(fixture.inserter->insertions[0].plan.text, test.inserted);
    }
    // Nothing to accept: the key goes on to the application.
    CoordinatorFixture fixture;
    EXPECT_FALSE(fixture.press(Kind::acceptance));
    EXPECT_TRUE(fixture.inserter->insertions.empty());
}

TEST(SuggestionCoordinatorRoutingTest, AKeyInAFieldTheGateRefusesDisablesTheCoordinator)
{
    CoordinatorFixture fixture;
    fixture.permissions->setInputMonitoringGranted(false);
    EXPECT_FALSE(fixture->handleInputEvent(CoordinatorFixture::key(Kind::textMutation, "x")));
    EXPECT_EQ(fixture->state.value(),
              SuggestionDebugState::disabled("Keyboard access is required before Quillora can react to typing."));
    EXPECT_EQ(fixture->settleCheckGeneration(), 0U);
}

TEST(SuggestionCoordinatorRoutingTest, WhetherKeysAreWantedAtAll)
{
    FocusedInputSnapshot weChatField = testing::fieldSnapshot("");
    weChatField.applicationName = "WeChat";
    weChatField.bundleIdentifier = "com.tencent.xinWeChat";
    weChatField.caretQuality = CaretGeometryQuality::estimated;
    FocusSnapshot secureWeChat = testing::focusSnapshotOf(weChatField);
    secureWeChat.capability = FocusCapability::blocked("Secure text input is active.");
    secureWeChat.context->isSecure = true;
    FocusSnapshot weChatWithoutField = snapshotWithoutField("WeChat", "com.tencent.xinWeChat");
    weChatWithoutField.capability = FocusCapability::unsupported("No focused text input");

    struct Case {
        const char* name;
        bool inputMonitoring;
        std::function<void(CoordinatorFixture&)> arrange;
        bool wanted;
    };
    const std::vector<Case> cases{
        {"a field the gate accepts", true, [](CoordinatorFixture&) {}, true},
        {"a field the gate refuses", false, [](CoordinatorFixture&) {}, false},
        // The field flickers away behind a secure-input block just as the suggestion opens: the
        // coordinator waits for a second such snapshot and has nowhere to draw.
        {"an active session, the gate refusing", true,
         [](CoordinatorFixture& fixture) {
             const foundation::Subscription flicker =
                 fixture->state.publisher().sink([&](const SuggestionDebugState& state) {
                     if (state.kind() == SuggestionDebugState::Kind::ready) {
                         fixture.focus->publish(
                             FocusSnapshot{.applicationName = "Notes",
                                           .bundleIdentifier = "com.apple.Notes",
                                           .capability = FocusCapability::blocked("Secure text input is active.")});
                     }
                 });
             fixture.presentSuggestion(" quick reply");
             ASSERT_TRUE(fixture->interaction().activeSession);
             ASSERT_FALSE(fixture->overlayState.value().isVisible());
             ASSERT_TRUE(fixture->availabilityBlockReason(fixture.focus->snapshot()));
         },
         true},
        {"visible ghost text", false, [](CoordinatorFixture& fixture) { fixture.overlay->show("text", {}, {}); }, true},
        {"the WeChat field read from keys", true,
         [&](CoordinatorFixture& fixture) { fixture.focus->publish(weChatWithoutField); }, true},
        {"a secure WeChat field", true, [&](CoordinatorFixture& fixture) { fixture.focus->publish(secureWeChat); },
         false},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.inputMonitoringGranted = test.inputMonitoring});
        test.arrange(fixture);
        EXPECT_EQ(fixture->shouldProcessEvent(), test.wanted) << test.name;
        ASSERT_TRUE(fixture.inputMonitor->shouldProcessEvent) << test.name;
        EXPECT_EQ(fixture.inputMonitor->shouldProcessEvent(), test.wanted) << test.name;
    }
}

TEST(SuggestionCoordinatorRoutingTest, OwnSyntheticInputIsOnlyReported)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick reply");
    const uint64_t work = fixture->work().latestWorkID;
    const size_t hides = fixture.overlay->hideReasons.size();

    fixture.inputMonitor->deliverSuppressedSyntheticInput();

    EXPECT_EQ(fixture->latestStageMessage.value(), "Ignored Quillora's own synthetic key event.");
    EXPECT_EQ(fixture->work().latestWorkID, work);
    EXPECT_EQ(fixture.overlay->hideReasons.size(), hides);
    EXPECT_TRUE(fixture.overlay->state().isVisible());
}

TEST(SuggestionCoordinatorRoutingTest, OptimisticTypingOnlyOnTheFocusModelForTypedCharacters)
{
    struct Case {
        const char* name;
        bool focusModel;
        bool keystrokeFallbackChanged;
        Kind kind;
        std::string characters;
        // The text the focus provider publishes right after the key; none: nothing new.
        std::optional<std::string> predicted;
    };
    const std::vector<Case> cases{
        {"typed character", true, false, Kind::textMutation, "a", "helloa"},
        {"text-changing shortcut", true, false, Kind::shortcutMutation, "v", "hellov"},
        {"no characters", true, false, Kind::shortcutMutation, "", std::nullopt},
        {"caret navigation", true, false, Kind::navigation, "", std::nullopt},
        {"the keystroke fallback took the key", true, true, Kind::textMutation, "a", std::nullopt},
        {"another focus provider", false, false, Kind::textMutation, "a", std::nullopt},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{
            .useFocusTrackingModel = test.focusModel,
            .keystrokeRecorder = [&test](const CapturedInputEvent&) { return test.keystrokeFallbackChanged; },
            .precedingText = "hello",
        });
        std::vector<FocusSnapshot> published;
        const foundation::Subscription subscription = fixture.focusProvider()->snapshotPublisher().sink(
            [&](const FocusSnapshot& snapshot) { published.push_back(snapshot); });
        published.clear();

        fixture.press(test.kind, test.characters);

        if (test.predicted) {
            ASSERT_EQ(published.size(), 1U) << test.name;
            EXPECT_EQ(published[0].context->precedingText, *test.predicted) << test.name;
            EXPECT_EQ(published[0].context->selection, (CharacterRange{6, 0})) << test.name;
        } else {
            EXPECT_TRUE(published.empty()) << test.name;
        }
        if (fixture.focusTrackingModel) {
            EXPECT_EQ(fixture.focusTrackingModel->optimisticPrecedingText, test.predicted) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorRoutingTest, TheScreenshotLauncherKeepsTheGhostTextWhileTheHoldLasts)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    fixture.presentSuggestion(" quick reply");
    coordinator.holdForScreenshotShortcut();
    ASSERT_EQ(coordinator.screenshotHold(), SuggestionCoordinator::ScreenCaptureHold{"com.apple.Notes"});
    FocusedInputSnapshot launcher = testing::fieldSnapshot("");
    launcher.applicationName = "Screenshot";
    launcher.bundleIdentifier = "com.apple.screenshot.launcher";
    launcher.processIdentifier = 777;
    const size_t hides = fixture.overlay->hideReasons.size();

    fixture.focus->publish(testing::focusSnapshotOf(launcher));
    EXPECT_TRUE(coordinator.screenshotHold());
    EXPECT_EQ(fixture.overlay->hideReasons.size(), hides);
    EXPECT_TRUE(coordinator.interaction().activeSession);

    // Another application: the hold ends and the snapshot is handled.
    FocusedInputSnapshot other = testing::fieldSnapshot("Dear Sam");
    other.applicationName = "Mail";
    other.bundleIdentifier = "com.apple.mail";
    other.processIdentifier = 888;
    fixture.focus->publish(testing::focusSnapshotOf(other));
    EXPECT_FALSE(coordinator.screenshotHold());
    EXPECT_FALSE(coordinator.overlayState.value().isVisible());
    EXPECT_FALSE(coordinator.interaction().activeSession);
}

TEST(SuggestionCoordinatorRoutingTest, AFieldThatVanishesOnceIsKeptAndAFieldThatIsGoneIsLeft)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    ASSERT_TRUE(coordinator.focusedFieldSignature());

    fixture.focus->publish(snapshotWithoutField());
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_TRUE(coordinator.focusedFieldSignature());

    fixture.focus->publish(snapshotWithoutField());
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::disabled("No focused text input."));
    EXPECT_EQ(coordinator.latestStageMessage.value(), "Disabled: No focused text input.");
    EXPECT_FALSE(coordinator.focusedFieldSignature());

    // The next field's first snapshot has no signature to differ from: no cycle.
    const uint64_t work = coordinator.work().latestWorkID;
    fixture.publishField();
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(coordinator.work().latestWorkID, work);

    // Its second snapshot, with changed text, schedules one.
    fixture.field->type("!");
    fixture.publishField();
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::debouncing());
    EXPECT_EQ(coordinator.work().latestWorkID, work + 1);
}

// A field that goes out of reach while its suggestion is on the way (an application too busy to
// answer for a moment) gets that suggestion once it is back as it was, though nobody typed. Back
// after a longer absence, changed, or after the user dismissed the suggestion (before the gap or
// while the field was out of reach), it waits for typing as any field does.
TEST(SuggestionCoordinatorRoutingTest, AFieldBackFromAGapGetsTheSuggestionTheGapTookAway)
{
    struct Case {
        const char* description;
        double gap;
        bool dismissed;
        bool changed;
        bool resumes;
        bool dismissedInTheGap = false;
    };
    for (const Case& test :
         {Case{"back at once", 0.5, false, false, true}, Case{"back after a longer absence", 5.0, false, false, false},
          Case{"dismissed before the gap", 0.5, true, false, false},
          Case{"dismissed while out of reach", 0.5, false, false, false, true},
          Case{"back with other text", 0.5, false, true, false}}) {
        SCOPED_TRACE(test.description);
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        startSlowGeneration(fixture, " and more", " and more");
        if (test.dismissed) {
            fixture.press(CapturedInputEvent::Kind::dismissal);
        }
        fixture.focus->publish(snapshotWithoutField());
        fixture.focus->publish(snapshotWithoutField());
        ASSERT_EQ(coordinator.state.value().kind(), SuggestionDebugState::Kind::disabled);
        fixture.executor.advance(test.gap);
        if (test.dismissedInTheGap) {
            // The key reaches the coordinator though no field reads now.
            EXPECT_TRUE(coordinator.shouldProcessEvent());
            fixture.press(CapturedInputEvent::Kind::dismissal);
        }
        if (test.changed) {
            fixture.field->input().precedingText = "Hello";
        }
        const uint64_t work = coordinator.work().latestWorkID;

        fixture.publishField();
        EXPECT_EQ(coordinator.work().latestWorkID, test.resumes ? work + 1 : work);
        fixture.executor.runAll();
        EXPECT_EQ(!fixture.overlay->shows.empty(), test.resumes);
        if (test.resumes) {
            EXPECT_EQ(fixture.overlay->shows.back().text, " and more");
        }
    }
}

TEST(SuggestionCoordinatorRoutingTest, MovingToAnotherFieldDropsTheWorkAndPrefillsTheNewField)
{
    struct Case {
        SuggestionEngineKind engine;
        bool prefills;
    };
    for (const Case& test :
         {Case{SuggestionEngineKind::llamaOpenSource, true}, Case{SuggestionEngineKind::hybridLocalCloud, true},
          Case{SuggestionEngineKind::openAICloud, false}}) {
        const std::string name(toRawValue(test.engine));
        CoordinatorFixture::Options options;
        options.engineSupportsPrefill = true;
        options.settings.selectedEngine = test.engine;
        CoordinatorFixture fixture(options);
        SuggestionCoordinator& coordinator = *fixture;
        fixture.queueAcceptAfterFinalChunk(" quick");
        ASSERT_TRUE(coordinator.postExhaustionWindow()) << name;
        ASSERT_TRUE(coordinator.queuedAcceptSuffix()) << name;
        const uint64_t work = coordinator.work().latestWorkID;
        const uint64_t resets = coordinator.engineCacheResetCount();

        // The same text in another field: nothing schedules after the move.
        fixture.field->input().focusChangeSequence = 8;
        fixture.field->input().elementIdentifier = "another field";
        fixture.publishField();

        EXPECT_EQ(coordinator.work().latestWorkID, work + 1) << name;
        EXPECT_EQ(coordinator.engineCacheResetCount(), resets + 1) << name;
        EXPECT_EQ(fixture.overlay->hideReasons.back(), fieldChanged) << name;
        EXPECT_EQ(coordinator.latestOverlayMessage.value(), fieldChanged) << name;
        EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle()) << name;
        EXPECT_FALSE(coordinator.postExhaustionWindow()) << name;
        EXPECT_FALSE(coordinator.queuedAcceptSuffix()) << name;
        EXPECT_EQ(coordinator.focusPrefill().has_value(), test.prefills) << name;

        fixture.executor.runUntilIdle();
        const auto& engine = static_cast<testing::ScriptedPrefillingSuggestionEngine&>(*fixture.engine);
        ASSERT_EQ(engine.prefills.size(), test.prefills ? 1U : 0U) << name;
        if (test.prefills) {
            EXPECT_EQ(engine.prefills[0].context.focusChangeSequence, 8U) << name;
        }
    }
}

// One read that finds no field (an application slow to answer, a read at the program's own
// insertion) passes the flicker gate, but the field read next carries a new focus-change number.
// It is the same field: the suggestion on its way comes again, from the prompt the engine has
// cached, and the one on the screen stays and takes the next accept key.
TEST(SuggestionCoordinatorRoutingTest, TheSameFieldRenumberedAfterAMissedReadKeepsItsSuggestion)
{
    const auto missARead = [](CoordinatorFixture& fixture) {
        fixture.focus->publish(snapshotWithoutField());
        ASSERT_NE(fixture->state.value().kind(), SuggestionDebugState::Kind::disabled);
        fixture.field->input().focusChangeSequence += 2;
        fixture.publishField();
    };
    {
        SCOPED_TRACE("a suggestion on its way");
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        startSlowGeneration(fixture, " quick reply", " and more");
        ASSERT_EQ(coordinator.state.value().kind(), SuggestionDebugState::Kind::generating);
        const uint64_t work = coordinator.work().latestWorkID;
        const uint64_t resets = coordinator.engineCacheResetCount();

        missARead(fixture);

        EXPECT_GT(coordinator.work().latestWorkID, work);
        EXPECT_EQ(coordinator.engineCacheResetCount(), resets);
        fixture.executor.runAll();
        ASSERT_FALSE(fixture.overlay->shows.empty());
        EXPECT_EQ(fixture.overlay->shows.back().text, " and more");
        EXPECT_TRUE(fixture.overlay->state().isVisible());
    }
    {
        SCOPED_TRACE("a ghost on the screen");
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        fixture.presentSuggestion(" quick reply");
        const uint64_t work = coordinator.work().latestWorkID;

        missARead(fixture);

        EXPECT_EQ(coordinator.work().latestWorkID, work);
        ASSERT_TRUE(coordinator.interaction().activeSession);
        EXPECT_EQ(coordinator.overlayState.value().text(), " quick reply");
        ASSERT_TRUE(coordinator.handleAcceptKey(ShortcutType::word));
        ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
        EXPECT_EQ(fixture.inserter->insertions[0].plan.text, " quick");
    }
}

TEST(SuggestionCoordinatorRoutingTest, OnlyLaterPersonalizationChangesSchedule)
{
    CoordinatorFixture fixture;
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::idle());
    const uint64_t work = fixture->work().latestWorkID;

    fixture.personalization->fireChange();
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::debouncing());
    EXPECT_EQ(fixture->work().latestWorkID, work + 1);
}

}  // namespace
}  // namespace quillora
