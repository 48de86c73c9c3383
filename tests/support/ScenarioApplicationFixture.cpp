#include "support/ScenarioApplicationFixture.h"

#include <algorithm>
#include <utility>

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/KeyCodes.h"
#include "support/FocusedFieldFixtures.h"
#include "support/ScriptedFocusedField.h"

namespace quillora::testing {

namespace {

// The simulated fields' font advances 8 pt per character and has 18 pt lines.
constexpr double characterWidth = 8;
constexpr double lineHeight = 18;

}  // namespace

bool DesktopFieldInserter::insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& /*context*/)
{
    insertedTexts.push_back(plan.text);
    if (!succeeds) {
        lastErrorMessage = "Insertion failed.";
        return false;
    }
    const auto write = [&desktop = desktop_, field = field_, plan] {
        const auto& text = desktop.textField(field);
        const size_t caret = static_cast<size_t>(text.selection.location);
        const size_t replaced =
            std::min(caret, static_cast<size_t>(std::max<int64_t>(plan.replacementCharacterCount, 0)));
        desktop.replaceText(field, caret - replaced, replaced + static_cast<size_t>(text.selection.length), plan.text);
    };
    const double delay = desktop_.application(process_).spec.inputDelay;
    if (delay <= 0) {
        write();
    } else {
        foundation::MainExecutor::current().runAfter(delay, write);
    }
    return true;
}

ScenarioApplicationFixture::ScenarioApplicationFixture(Options options) : options(std::move(options))
{
    const platform::SimulatedDesktop::ElementId field = standard.textEdit.textArea;
    desktop.setText(field, this->options.initialText);
    desktop.setInputDelay(standard.textEdit.process, this->options.hostInputDelay);

    permissions = std::make_shared<FakePermissionProvider>(this->options.inputMonitoringGranted, false, journal);
    focus = FocusTrackingModel::create([this] { return captureFocusedField(); });
    focus->refreshSnapshot();
    inputMonitor = InputMonitor::create(
        eventTaps, [permissions = permissions] { return permissions->inputMonitoringGranted(); }, suppression);
    inserter = std::make_shared<DesktopFieldInserter>(desktop, standard.textEdit.process, field);
    settings = std::make_shared<SuggestionSettingsModel>(userDefaults);

    // The tap started last sees every key first.
    if (this->options.creation == Creation::monitorThenAcceptance) {
        inputMonitor->start();
    }
    coordinator = SuggestionCoordinator::create(
        SuggestionCoordinator::Services{
            .permissionManager = permissions,
            .focusModel = focus,
            .inputMonitor = inputMonitor,
            .overlayController = overlay,
            .suggestionInserter = inserter,
            .suggestionEngine = engine,
            .suggestionSettings = settings,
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
            .dataFolder = "/nonexistent/quillora-scenario-data",
            .textMeasurer = measurer,
            .eventTaps = eventTaps,
            .localRuntimeReleaseRequester = [this] { ++runtimeReleaseRequests; },
        });
    stageSubscription_ = coordinator->latestStageMessage.publisher().dropFirst().sink(
        [this](const std::string& message) { stageMessages.push_back(message); });

    // Launch, as the delegate does it.
    coordinator->acceptanceController()->suggestionCoordinator = coordinator;
    coordinator->syncAcceptanceKeys();
    if (permissions->inputMonitoringGranted()) {
        coordinator->acceptanceController()->start();
    }
    coordinator->refreshAvailability();
    inputMonitor->start();
}

ScenarioApplicationFixture::~ScenarioApplicationFixture()
{
    stageSubscription_ = {};
    coordinator.reset();
    executor.runUntilIdle();
}

const std::string& ScenarioApplicationFixture::fieldText() const
{
    return desktop.textField(standard.textEdit.textArea).text;
}

void ScenarioApplicationFixture::pressTab(ModifierFlags flags) { userInput.pressKey(keyCode::tab, flags); }

void ScenarioApplicationFixture::deliverHybridRefinement(HybridSuggestionRefinement refinement)
{
    // As the router's callback: a task that holds the coordinator weakly.
    const std::weak_ptr<SuggestionCoordinator> weak = coordinator;
    if (const auto strong = weak.lock()) {
        (void)strong->receiveHybridRefinement(std::move(refinement));
    }
}

FocusSnapshot ScenarioApplicationFixture::captureFocusedField() const
{
    const platform::SimulatedDesktop::ElementId field = standard.textEdit.textArea;
    const platform::SimulatedDesktop::TextField& value = desktop.textField(field);
    const std::string& text = value.text;
    const auto location = static_cast<size_t>(value.selection.location);
    const size_t start = foundation::text::byteOffsetFromUtf16(text, location).value_or(text.size());
    const size_t end =
        foundation::text::byteOffsetFromUtf16(text, location + static_cast<size_t>(value.selection.length))
            .value_or(text.size());
    FocusedInputSnapshot input = fieldSnapshot(text.substr(0, start), text.substr(end));
    input.applicationName = "TextEdit";
    input.bundleIdentifier = "com.apple.TextEdit";
    input.processIdentifier = standard.textEdit.process;
    input.selection = {value.selection.location, value.selection.length};
    const foundation::Rect frame = desktop.element(field).frame.value_or(foundation::Rect{});
    input.caretRect = {frame.x + characterWidth * static_cast<double>(location), frame.y, 2, lineHeight};
    return focusSnapshotOf(input);
}

}  // namespace quillora::testing
