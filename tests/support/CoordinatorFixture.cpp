#include "support/CoordinatorFixture.h"

#include <utility>

namespace quillora::testing {

CoordinatorFixture::Options CoordinatorFixture::servicesOptions(bool withOptionalServices)
{
    Options options;
    options.withRuntimeModelProvider = withOptionalServices;
    options.withStatisticsRecorder = withOptionalServices;
    options.withWritingHistory = withOptionalServices;
    return options;
}

CoordinatorFixture::CoordinatorFixture() : CoordinatorFixture(Options{}) {}

CoordinatorFixture::CoordinatorFixture(Options options)
{
    if (options.processInfo) {
        processOverride.emplace(*options.processInfo);
    }
    field = std::make_shared<ScriptedFocusedField>(options.precedingText, options.trailingText);
    permissions = std::make_shared<FakePermissionProvider>(options.inputMonitoringGranted,
                                                           options.screenRecordingGranted, journal);
    focus = std::make_shared<FakeFocusProvider>(field, journal);
    if (options.useFocusTrackingModel) {
        focusTrackingModel = makeFocusTrackingModel(field, options.keystrokeRecorder);
    }
    inputMonitor = std::make_shared<FakeInputMonitor>(journal);
    overlay = std::make_shared<FakeOverlayController>(journal);
    inserter = std::make_shared<FakeSuggestionInserter>(field, journal);
    engine = options.engineSupportsPrefill ? std::make_shared<ScriptedPrefillingSuggestionEngine>(journal)
                                           : std::make_shared<ScriptedSuggestionEngine>(journal);
    settings = std::make_shared<FakeSettingsProvider>(options.settings, journal);
    if (options.useSettingsStore) {
        settingsStore = std::make_shared<SuggestionSettingsModel>(userDefaults);
    }
    if (options.withRuntimeModelProvider) {
        runtime = std::make_shared<FakeRuntimeModelProvider>(journal);
    }
    clipboard = std::make_shared<FakeClipboardProvider>(journal);
    relevanceFilter = std::make_shared<FakeClipboardRelevanceFilter>(journal);
    if (options.withStatisticsRecorder) {
        statistics = std::make_shared<FakeStatisticsRecorder>(journal);
    }
    if (options.withWritingHistory) {
        history = std::make_shared<FakeWritingHistory>(journal);
    }
    personalization = std::make_shared<FakePersonalizationProvider>(journal);
    visualContext = std::make_shared<FakeVisualContextCoordinator>(journal);
    if (options.prepare) {
        options.prepare(*this);
    }

    coordinator = SuggestionCoordinator::create(
        SuggestionCoordinator::Services{
            .permissionManager = permissions,
            .focusModel = focusProvider(),
            .inputMonitor = inputMonitor,
            .overlayController = overlay,
            .suggestionInserter = inserter,
            .suggestionEngine = engine,
            .suggestionSettings = settingsStore ? std::static_pointer_cast<SuggestionSettingsProviding>(settingsStore)
                                                : std::static_pointer_cast<SuggestionSettingsProviding>(settings),
            .runtimeModelAvailabilityProvider = runtime,
            .clipboardContextProvider = clipboard,
            .clipboardRelevanceFilter = relevanceFilter,
            .personalizationProvider = personalization,
            .completionStatisticsRecorder = statistics,
            .writingHistoryProvider = history,
            .visualContextCoordinator = visualContext,
            .windowScreenshotService = screenshots,
        },
        SuggestionCoordinator::Environment{
            .executor = executor,
            .standardUserDefaults = userDefaults,
            .dataFolder = "/nonexistent/quillora-test-data",
            .textMeasurer = textMeasurer,
            .eventTaps = eventTaps,
            .debugOutput = debugOutput.output(),
            .makePredictionDiagnosticWriter =
                [this](const std::filesystem::path&) {
                    predictionLog = std::make_shared<RecordingPredictionDiagnosticWriter>();
                    return predictionLog;
                },
            .settleScheduler =
                [this](double delay, foundation::Job action) {
                    if (settleScheduler) {
                        settleScheduler(delay, std::move(action));
                    } else {
                        executor.runAfter(delay, std::move(action));
                    }
                },
            .localRuntimeReleaseRequester = std::move(options.localRuntimeReleaseRequester),
        });
}

CoordinatorFixture::~CoordinatorFixture()
{
    // The coordinator goes before the fakes' executor and the process override.
    coordinator.reset();
    executor.runUntilIdle();
}

foundation::ProcessInfo CoordinatorFixture::debugRun(std::vector<std::string> extraArguments,
                                                     std::map<std::string, std::string> environment)
{
    std::vector<std::string> arguments{"quillora", "-quillora-debug"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return foundation::ProcessInfo(std::move(environment), std::move(arguments));
}

std::shared_ptr<SuggestionFocusProviding> CoordinatorFixture::focusProvider() const
{
    if (focusTrackingModel) {
        return focusTrackingModel;
    }
    return focus;
}

void CoordinatorFixture::publishField()
{
    if (focusTrackingModel) {
        focusTrackingModel->refreshSnapshot();
    } else {
        focus->publishLiveField();
    }
}

FocusedInputContext CoordinatorFixture::liveContext(uint64_t generation) const
{
    return FocusedInputContext::fromSnapshot(*field->snapshot.context, generation);
}

CapturedInputEvent CoordinatorFixture::key(CapturedInputEvent::Kind kind, std::string characters)
{
    return CapturedInputEvent{.kind = kind, .characters = std::move(characters)};
}

bool CoordinatorFixture::press(CapturedInputEvent::Kind kind, std::string characters)
{
    return inputMonitor->deliver(key(kind, std::move(characters)));
}

void CoordinatorFixture::showGhostText(const std::string& text, bool showsAcceptanceHint)
{
    const SuggestionOverlayGeometry geometry{.caretRect = field->input().caretRect,
                                             .showsAcceptanceHint = showsAcceptanceHint};
    overlay->show(text, geometry, {});
    coordinator->overlayState.set(overlay->state());
}

void CoordinatorFixture::presentSuggestion(std::string text)
{
    engine->script(ScriptedSuggestionEngine::answerText(std::move(text)));
    coordinator->scheduleGeneration(0);
    executor.runAll();
}

void CoordinatorFixture::queueAcceptAfterFinalChunk(std::string text)
{
    presentSuggestion(std::move(text));
    const std::optional<double> writeDelay = std::exchange(inserter->writeDelay, 0.0);
    coordinator->handleAcceptKey(ShortcutType::full);
    inserter->writeDelay = writeDelay;
    publishField();
    coordinator->handleAcceptKey(ShortcutType::word);
}

}  // namespace quillora::testing
