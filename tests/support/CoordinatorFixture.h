#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "core/SuggestionSettingsModel.h"
#include "focus/FocusTrackingModel.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"
#include "platform/sim/ScriptedSpellChecker.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "platform/sim/SimulatedEventTaps.h"
#include "support/CallJournal.h"
#include "support/CoordinatorServiceFakes.h"
#include "support/RecordingDiagnostics.h"
#include "support/ScriptedFocusedField.h"
#include "support/ScriptedSuggestionEngine.h"
#include "support/ScriptedWindowScreenshotService.h"

namespace quillora::testing {

// The suggestion coordinator over the service fakes on the virtual-time executor. Every fake
// writes its calls into one journal. Build it with the options a test needs; the coordinator
// exists once the constructor returns.
class CoordinatorFixture {
public:
    struct Options {
        // The three optional services; left out on request.
        bool withRuntimeModelProvider = true;
        bool withStatisticsRecorder = true;
        bool withWritingHistory = true;
        // The focus provider: the focus tracking model over the scripted field instead of the
        // fake provider.
        bool useFocusTrackingModel = false;
        // The focus tracking model's keystroke fallback: true when a key changed what it reads.
        FocusTracker::KeystrokeRecorder keystrokeRecorder{};
        // An engine that also prefills prompts.
        bool engineSupportsPrefill = false;
        // The settings provider: the settings store over the fixture's defaults instead of the
        // fake provider.
        bool useSettingsStore = false;
        bool inputMonitoringGranted = true;
        bool screenRecordingGranted = false;
        SuggestionSettingsSnapshot settings{};
        // The field the host shows at the start.
        std::string precedingText = "Hello there";
        std::string trailingText{};
        // The launch arguments and environment the coordinator sees (none: the test's own).
        std::optional<foundation::ProcessInfo> processInfo{};
        // Runs once the fakes exist, before the coordinator is created.
        std::function<void(CoordinatorFixture&)> prepare{};
        // What the coordinator calls to have the local runtime let go of its model (none: there
        // is no local runtime to release).
        std::function<void()> localRuntimeReleaseRequester{};
    };

    // Options with or without the three optional services, for tests that must behave the
    // same either way.
    static Options servicesOptions(bool withOptionalServices);

    CoordinatorFixture();
    explicit CoordinatorFixture(Options options);
    ~CoordinatorFixture();

    // The launch arguments and environment of a debug run outside the test harness, plus
    // the extra arguments and environment.
    static foundation::ProcessInfo debugRun(std::vector<std::string> extraArguments = {},
                                            std::map<std::string, std::string> environment = {});

    foundation::VirtualTimeExecutor executor;
    std::optional<foundation::ProcessInfo::Override> processOverride;
    platform::InMemoryUserDefaults userDefaults;
    platform::ScriptedTextMeasurer textMeasurer;
    // Also the shared measurer, which the focus tracking model's typed width reads.
    platform::TextMeasurer::Install textMeasurerInstall{textMeasurer};
    // The stand-ins of the shared services the inline assists and the history query reach.
    platform::ScriptedSpellChecker spellChecker;
    platform::SpellChecker::Install spellCheckerInstall{spellChecker};
    platform::ScriptedLanguageRecognizer languageRecognizer;
    platform::LanguageRecognizer::Install languageRecognizerInstall{languageRecognizer};
    platform::SimulatedEventTaps eventTaps{executor};
    RecordingDebugOutput debugOutput;
    std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();

    std::shared_ptr<ScriptedFocusedField> field;
    std::shared_ptr<FakePermissionProvider> permissions;
    std::shared_ptr<FakeFocusProvider> focus;
    std::shared_ptr<FocusTrackingModel> focusTrackingModel;
    std::shared_ptr<FakeInputMonitor> inputMonitor;
    std::shared_ptr<FakeOverlayController> overlay;
    std::shared_ptr<FakeSuggestionInserter> inserter;
    std::shared_ptr<ScriptedSuggestionEngine> engine;
    std::shared_ptr<FakeSettingsProvider> settings;
    std::shared_ptr<SuggestionSettingsModel> settingsStore;
    std::shared_ptr<FakeRuntimeModelProvider> runtime;
    std::shared_ptr<FakeClipboardProvider> clipboard;
    std::shared_ptr<FakeClipboardRelevanceFilter> relevanceFilter;
    std::shared_ptr<FakeStatisticsRecorder> statistics;
    std::shared_ptr<FakeWritingHistory> history;
    std::shared_ptr<FakePersonalizationProvider> personalization;
    std::shared_ptr<FakeVisualContextCoordinator> visualContext;
    // Answers every calibration crop with a capture failure unless a test scripts one.
    std::shared_ptr<ScriptedWindowScreenshotService> screenshots = std::make_shared<ScriptedWindowScreenshotService>();
    // The prediction log, made by the coordinator only in a debug run.
    std::shared_ptr<RecordingPredictionDiagnosticWriter> predictionLog;

    // Where the coordinator hands each look of its settle check; empty: the executor runs it
    // after its delay. A test sets it to see when the looks are due.
    std::function<void(double delay, foundation::Job action)> settleScheduler;

    std::shared_ptr<SuggestionCoordinator> coordinator;

    SuggestionCoordinator& operator*() const { return *coordinator; }
    SuggestionCoordinator* operator->() const { return coordinator.get(); }

    // The focus provider the coordinator holds.
    std::shared_ptr<SuggestionFocusProviding> focusProvider() const;
    // Has the focus provider publish the scripted field as it reads now.
    void publishField();
    // The scripted field now, as a context of the given generation.
    FocusedInputContext liveContext(uint64_t generation = 0) const;

    // A key of that kind, as the input monitor captures it.
    static CapturedInputEvent key(CapturedInputEvent::Kind kind, std::string characters = {});
    // Delivers the key through the input monitor; true when it was swallowed.
    bool press(CapturedInputEvent::Kind kind, std::string characters = {});
    // Puts `text` on screen at the field's caret as the ghost text the coordinator believes it
    // shows (its overlay state follows), leaving the session alone.
    void showGhostText(const std::string& text, bool showsAcceptanceHint = true);
    // Runs one whole cycle for the field as the focus provider publishes it, the engine
    // answering `text` at once, so that the suggestion is shown and ready.
    void presentSuggestion(std::string text);
    // Shows `text` as a ready suggestion and accepts all of it, the field showing it at once,
    // then presses the accept key again: the window after the final chunk is open and holds
    // that key for the next suggestion. Nothing more runs on the executor, so the cycle the
    // final chunk started is still on its way.
    void queueAcceptAfterFinalChunk(std::string text);
};

// Milliseconds of virtual time since `start`, rounded to whole milliseconds.
inline int64_t millisecondsSince(const foundation::VirtualTimeExecutor& executor, foundation::WallTime start)
{
    return static_cast<int64_t>(std::llround((executor.now() - start) * 1000.0));
}

}  // namespace quillora::testing
