// Reactions to what is not a keystroke: permissions, settings, stop, runtime model switches and
// the model list.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "support/CoordinatorFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using testing::ScriptedSuggestionEngine;

constexpr const char* inputMonitoringReason = "Keyboard access is required before Quillora can react to typing.";
constexpr const char* settingsChangedMessage = "Overlay hidden because autocomplete settings changed.";

CoordinatorFixture::Options withoutInputMonitoring()
{
    CoordinatorFixture::Options options;
    options.inputMonitoringGranted = false;
    return options;
}

TEST(SuggestionCoordinatorLifecycleTest, BuiltWithoutInputMonitoringItIsDisabledBeforeAnyEvent)
{
    CoordinatorFixture fixture(withoutInputMonitoring());

    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::disabled(inputMonitoringReason));
    EXPECT_FALSE(fixture->acceptanceController()->isRunning());
    EXPECT_TRUE(fixture.eventTaps.taps().empty());
    // The focus handling once and the permission handling twice each found the gate closed.
    EXPECT_EQ(fixture.overlay->hideReasons, std::vector<std::string>(3, inputMonitoringReason));
    EXPECT_TRUE(fixture.engine->requests().empty());
}

TEST(SuggestionCoordinatorLifecycleTest, AGrantStartsTheTapAndHandlesTheFocusedFieldAtOnce)
{
    CoordinatorFixture fixture(withoutInputMonitoring());
    ASSERT_FALSE(fixture->interaction().contextBuffer.currentContext());

    fixture.permissions->setInputMonitoringGranted(true);

    EXPECT_TRUE(fixture->acceptanceController()->isRunning());
    EXPECT_EQ(fixture.eventTaps.taps().size(), 1U);
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(fixture->acceptanceController()->suggestionCoordinator.lock().get(),
              static_cast<AcceptanceTapCoordinating*>(fixture.coordinator.get()));
    // The focused field was taken in; its unchanged text starts no cycle by itself.
    ASSERT_TRUE(fixture->interaction().contextBuffer.currentContext());
    EXPECT_EQ(fixture->interaction().contextBuffer.currentContext()->precedingText, "Hello there");
    EXPECT_EQ(fixture->focusedFieldSignature(), fixture.field->input().identityKey());
}

TEST(SuggestionCoordinatorLifecycleTest, ALossStopsTheTapEvenWithoutAFocusedField)
{
    CoordinatorFixture fixture;
    ASSERT_TRUE(fixture->acceptanceController()->isRunning());
    fixture.focus->publish(FocusSnapshot{});

    fixture.permissions->setInputMonitoringGranted(false);

    EXPECT_FALSE(fixture->acceptanceController()->isRunning());
    EXPECT_TRUE(fixture.eventTaps.taps().empty());
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::disabled(inputMonitoringReason));
}

TEST(SuggestionCoordinatorLifecycleTest, ATapThatCannotBeMadeLeavesTheControllerStoppedWithoutAnError)
{
    CoordinatorFixture::Options options;
    options.prepare = [](CoordinatorFixture& fixture) { fixture.eventTaps.setTapCreationFails(true); };
    CoordinatorFixture fixture(options);

    EXPECT_FALSE(fixture->acceptanceController()->isRunning());
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(fixture->latestStageMessage.value(), "Idle");

    // The next grant tries again.
    fixture.eventTaps.setTapCreationFails(false);
    fixture.permissions->setScreenRecordingGranted(true);
    EXPECT_TRUE(fixture->acceptanceController()->isRunning());
}

TEST(SuggestionCoordinatorLifecycleTest, AnEqualSettingsSnapshotChangesNothing)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" world");
    const uint64_t workID = fixture->work().latestWorkID;
    const SuggestionDebugState ready = fixture->state.value();
    const std::string stage = fixture->latestStageMessage.value();
    const size_t hides = fixture.overlay->hideReasons.size();
    const size_t resets = fixture.visualContext->resets.size();

    // The first snapshot was not delivered at construction: the coordinator already holds it.
    fixture.settings->set(fixture.settings->snapshot());

    EXPECT_EQ(fixture->work().latestWorkID, workID);
    EXPECT_EQ(fixture->latestStageMessage.value(), stage);
    EXPECT_EQ(fixture.overlay->hideReasons.size(), hides);
    EXPECT_EQ(fixture.visualContext->resets.size(), resets);
    EXPECT_EQ(fixture->state.value(), ready);
}

TEST(SuggestionCoordinatorLifecycleTest, ASettingsChangeStartsOverUnderTheNewSettings)
{
    // A platform with a system model, so that the on-device engine can be selected (Linux has none).
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install installSystemModel(*systemModel);
    struct Case {
        const char* name;
        std::function<void(SuggestionSettingsSnapshot&)> before;
        std::function<void(SuggestionSettingsSnapshot&)> change;
        const char* message;
        bool releasesTheLocalRuntime;
    };
    const auto engine = [](SuggestionEngineKind kind) {
        return [kind](SuggestionSettingsSnapshot& settings) { settings.selectedEngine = kind; };
    };
    const auto nothing = [](SuggestionSettingsSnapshot&) {};
    const std::vector<Case> cases{
        {"hybrid engine and preset", nothing,
         [](SuggestionSettingsSnapshot& settings) {
             settings.selectedEngine = SuggestionEngineKind::hybridLocalCloud;
             settings.selectedWordCountPreset = SuggestionWordCountPreset::twelveToTwenty;
         },
         "Updated autocomplete engine to Hybrid.", false},
        {"hybrid back to open source", engine(SuggestionEngineKind::hybridLocalCloud),
         engine(SuggestionEngineKind::llamaOpenSource), "Updated autocomplete engine to Open Source.", false},
        {"system model", nothing, engine(SuggestionEngineKind::appleIntelligence),
         "Updated autocomplete engine to System Model [BETA].", true},
        {"hosted engine", nothing, engine(SuggestionEngineKind::anthropicCloud),
         "Updated autocomplete engine to Anthropic Cloud.", true},
        {"preset only",
         [](SuggestionSettingsSnapshot& settings) {
             settings.selectedWordCountPreset = SuggestionWordCountPreset::threeToSeven;
         },
         [](SuggestionSettingsSnapshot& settings) {
             settings.selectedWordCountPreset = SuggestionWordCountPreset::sevenToTwelve;
         },
         "Updated suggestion length to Medium.", false},
        {"anything else", nothing,
         [](SuggestionSettingsSnapshot& settings) { settings.isClipboardContextEnabled = true; },
         "Updated autocomplete settings.", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        int releases = 0;
        CoordinatorFixture::Options options;
        test.before(options.settings);
        options.settings.isScreenContextEnabled = true;
        options.screenRecordingGranted = true;
        options.precedingText = "Hello";
        options.localRuntimeReleaseRequester = [&releases] { ++releases; };
        CoordinatorFixture fixture(options);
        fixture.presentSuggestion(" world again");
        fixture->frozenSideContextTexts(fixture.liveContext(), fixture.executor.now());
        ASSERT_TRUE(fixture->frozenSideContext());
        // A chunk accepted short of the end holds the anchor for the rest.
        ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
        ASSERT_TRUE(fixture->holdsAnchor());
        const uint64_t workID = fixture->work().latestWorkID;
        fixture.visualContext->resets.clear();
        fixture.visualContext->updates.clear();
        fixture.journal->clear();
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" there"));

        std::vector<std::string> stages;
        const foundation::Subscription stageSubscription = fixture->latestStageMessage.publisher().dropFirst().sink(
            [&](const std::string& message) { stages.push_back(message); });
        SuggestionSettingsSnapshot changed = options.settings;
        test.change(changed);
        fixture.settings->set(changed);

        // The cycle scheduled at the end reports its own stage after the message.
        ASSERT_EQ(stages.size(), 2U);
        EXPECT_EQ(stages[0], test.message);
        EXPECT_EQ(releases, test.releasesTheLocalRuntime ? 1 : 0);
        EXPECT_EQ(fixture.overlay->hideReasons.back(), settingsChangedMessage);
        EXPECT_EQ(fixture->latestOverlayMessage.value(), settingsChangedMessage);
        EXPECT_EQ(fixture->settingsInEffect(), changed);
        EXPECT_GT(fixture->work().latestWorkID, workID);
        EXPECT_FALSE(fixture->frozenSideContext());
        EXPECT_FALSE(fixture->holdsAnchor());
        EXPECT_FALSE(fixture->interaction().activeSession);
        EXPECT_FALSE(fixture->latestSuggestionPreview.value());
        EXPECT_EQ(fixture.visualContext->resets, std::vector<bool>{true});
        ASSERT_EQ(fixture.visualContext->updates.size(), 1U);
        EXPECT_EQ(fixture.visualContext->updates[0].precedingText, "Hello");
        // The cycle scheduled at the end is already under way.
        EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::debouncing);
        fixture.executor.runAll();
        EXPECT_FALSE(fixture.journal->withPrefix("engine.resetCachedState").empty());
        EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::ready);
    }
}

TEST(SuggestionCoordinatorLifecycleTest, AcceptKeysAreCopiedOnlyFromTheSettingsStore)
{
    CoordinatorFixture::Options options;
    options.useSettingsStore = true;
    CoordinatorFixture store(options);
    store.settingsStore->setAcceptanceShortcut(ShortcutType::phrase, 49, modifierFlag::shift, "");
    store.settingsStore->setAcceptanceShortcut(ShortcutType::full, 36, modifierFlag::command, "");
    store->syncAcceptanceKeys();
    const SuggestionAcceptanceController& controller = *store->acceptanceController();
    EXPECT_EQ(controller.phraseAcceptanceKeyCode, 49);
    EXPECT_EQ(controller.phraseAcceptanceModifiers, modifierFlag::shift);
    EXPECT_EQ(controller.wordAcceptanceKeyCode, 48);
    EXPECT_EQ(controller.wordAcceptanceModifiers, 0U);
    EXPECT_EQ(controller.fullAcceptanceKeyCode, 36);
    EXPECT_EQ(controller.fullAcceptanceModifiers, modifierFlag::command);

    CoordinatorFixture fake;
    SuggestionAcceptanceController& untouched = *fake->acceptanceController();
    untouched.phraseAcceptanceKeyCode = 7;
    fake->syncAcceptanceKeys();
    EXPECT_EQ(untouched.phraseAcceptanceKeyCode, 7);
    EXPECT_EQ(untouched.phraseAcceptanceModifiers, modifierFlag::shift);
}

TEST(SuggestionCoordinatorLifecycleTest, StopLetsGoOfTheKeysAndTheCallbacksButKeepsTheState)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" world");
    const SuggestionDebugState ready = fixture->state.value();
    ASSERT_EQ(ready.kind(), SuggestionDebugState::Kind::ready);
    fixture.visualContext->resets.clear();

    fixture->stop();

    EXPECT_FALSE(fixture->acceptanceController()->isRunning());
    EXPECT_EQ(fixture.overlay->hideReasons.back(), "Overlay hidden because Quillora stopped observing suggestions.");
    EXPECT_EQ(fixture->latestOverlayMessage.value(), "Overlay hidden because Quillora stopped observing suggestions.");
    EXPECT_EQ(fixture.visualContext->resets, std::vector<bool>{true});
    EXPECT_FALSE(fixture.inputMonitor->shouldProcessEvent);
    EXPECT_FALSE(fixture.inputMonitor->onEvent);
    EXPECT_FALSE(fixture.inputMonitor->onSuppressedSyntheticInput);
    EXPECT_FALSE(fixture.overlay->onStateChange);
    EXPECT_FALSE(fixture.visualContext->onStateChange);
    EXPECT_FALSE(fixture.visualContext->onInjectedContextReady);
    EXPECT_EQ(fixture->state.value(), ready);
    EXPECT_FALSE(fixture->frozenSideContext());
    EXPECT_FALSE(fixture->holdsAnchor());

    // The subscriptions stay.
    SuggestionSettingsSnapshot changed = fixture->settingsInEffect();
    changed.isAutocorrectEnabled = false;
    fixture.settings->set(changed);
    EXPECT_EQ(fixture.overlay->hideReasons.back(), settingsChangedMessage);
    fixture.permissions->setInputMonitoringGranted(false);
    fixture.field->setText("Another text");
    fixture.focus->publishLiveField();
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::disabled(inputMonitoringReason));
}

TEST(SuggestionCoordinatorLifecycleTest, ARuntimeModelReloadForgetsEverySuggestion)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "Hello"});
    fixture.presentSuggestion(" world");
    ASSERT_FALSE(fixture->interaction().reuseHistory.snapshots().empty());
    const uint64_t workID = fixture->work().latestWorkID;

    fixture->handleRuntimeModelReload();

    EXPECT_EQ(fixture.overlay->hideReasons.back(), "Overlay hidden because the runtime model is switching.");
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(fixture->latestStageMessage.value(), "Idle: runtime model switching reset active suggestion state.");
    EXPECT_GT(fixture->work().latestWorkID, workID);
    EXPECT_TRUE(fixture->interaction().reuseHistory.snapshots().empty());
    EXPECT_FALSE(fixture->interaction().activeSession);
    EXPECT_FALSE(fixture->interaction().contextBuffer.currentContext());
    EXPECT_FALSE(fixture->latestGenerationNumber.value());

    // Typing the suggestion's first character would have brought it back; now the engine is
    // asked.
    fixture.engine->script(ScriptedSuggestionEngine::answerText("orld"));
    fixture.field->type(" w");
    fixture.publishField();
    fixture.executor.runAll();
    EXPECT_EQ(fixture.engine->requests().size(), 2U);
    EXPECT_EQ(fixture->latestSuggestionPreview.value(), "orld");
}

TEST(SuggestionCoordinatorLifecycleTest, AModelListChangeSchedulesOnlyForAnAvailableEligibleField)
{
    struct Case {
        const char* name;
        std::function<void(CoordinatorFixture&)> arrange;
        bool schedules;
    };
    const std::vector<Case> cases{
        {"eligible field", [](CoordinatorFixture&) {}, true},
        {"no focused field", [](CoordinatorFixture& fixture) { fixture.focus->publish(FocusSnapshot{}); }, false},
        {"ineligible text",
         [](CoordinatorFixture& fixture) {
             fixture.field->setText("");
             fixture.focus->publishLiveField();
         },
         false},
        {"gate closed", [](CoordinatorFixture& fixture) { fixture.permissions->setInputMonitoringGranted(false); },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CoordinatorFixture fixture;
        test.arrange(fixture);
        fixture.executor.runAll();
        const size_t requests = fixture.engine->requests().size();
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" world"));

        fixture->handleAvailableModelsChange();
        fixture.executor.runAll();

        EXPECT_EQ(fixture.engine->requests().size(), requests + (test.schedules ? 1 : 0));
    }
}

}  // namespace
}  // namespace quillora
