#include "menubar/onboarding/WelcomeView.h"

#include "app/PermissionManager.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/onboarding/DoneStepPage.h"

namespace quillora {

WelcomeView::WelcomeView(Services services, std::function<void(foundation::Size)> onPreferredSize,
                         std::function<void()> onDismiss)
    : services_(std::move(services)), onPreferredSize_(std::move(onPreferredSize)), onDismiss_(std::move(onDismiss)),
      permissionStep_(
          services_.permissionManager, services_.permissionGuidanceController,
          [this] { setStep(WelcomeStep::welcome); }, [this] { setStep(WelcomeStep::chooseModel); }),
      engineStep_(
          {.suggestionSettings = services_.suggestionSettings,
           .foundationModelAvailabilityService = services_.foundationModelAvailabilityService,
           .modelDownloadManager = services_.modelDownloadManager,
           .runtimeModel = services_.runtimeModel},
          [this] { setStep(WelcomeStep::permissions); }, [this] { setStep(WelcomeStep::done); }),
      refresh_([this] { refresh(); })
{
    if (const auto& manager = services_.permissionManager) {
        refresh_.observe(manager->accessibilityGranted().publisher());
        refresh_.observe(manager->publishedInputMonitoringGranted().publisher());
        refresh_.observe(manager->publishedScreenRecordingGranted().publisher());
    }
    if (const auto& settings = services_.suggestionSettings) {
        refresh_.observe(settings->selectedEngine.publisher());
        refresh_.observe(settings->acceptanceKeyLabel.publisher());
        refresh_.observe(settings->appearanceTheme.publisher());
    }
    if (const auto& availability = services_.foundationModelAvailabilityService) {
        refresh_.observe(availability->state.publisher());
    }
    if (const auto& downloads = services_.modelDownloadManager) {
        refresh_.observe(downloads->modelStates().publisher());
    }
    if (const auto& runtime = services_.runtimeModel) {
        refresh_.observe(runtime->publishedAvailableModels().publisher());
        refresh_.observe(runtime->publishedState().publisher());
        refresh_.observe(runtime->publishedSelectedModelFilename().publisher());
    }
}

WelcomeView::~WelcomeView() = default;

std::string WelcomeView::counterText() const
{
    return std::to_string(currentStep() + 1) + " of " + std::to_string(stepCount);
}

std::array<WelcomeStepRowState, WelcomeView::stepCount> WelcomeView::sidebarRows() const
{
    std::array<WelcomeStepRowState, stepCount> rows;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const WelcomeStep step = allWelcomeSteps[index];
        rows[index] = {.step = step, .isActive = step == step_, .isComplete = toRawValue(step) < currentStep()};
    }
    return rows;
}

foundation::Size WelcomeView::preferredWindowSize() const { return windowContentSize; }

std::string WelcomeView::doneUsageSentence() const
{
    return DoneStepPage::usageSentence(
        services_.suggestionSettings ? services_.suggestionSettings->acceptanceKeyLabel.value() : std::string());
}

void WelcomeView::startSetup()
{
    if (step_ == WelcomeStep::welcome) {
        setStep(WelcomeStep::permissions);
    }
}

void WelcomeView::goBack()
{
    switch (step_) {
    case WelcomeStep::permissions: permissionStep_.navigation().back(); break;
    case WelcomeStep::chooseModel: engineStep_.navigation().back(); break;
    case WelcomeStep::welcome:
    case WelcomeStep::done: break;
    }
}

void WelcomeView::goForward()
{
    switch (step_) {
    case WelcomeStep::welcome: startSetup(); break;
    case WelcomeStep::permissions: permissionStep_.navigation().continueForward(); break;
    case WelcomeStep::chooseModel: engineStep_.navigation().continueForward(); break;
    case WelcomeStep::done: finish(); break;
    }
}

void WelcomeView::finish() const
{
    if (onDismiss_) {
        onDismiss_();
    }
}

void WelcomeView::appeared()
{
    if (!reportedSize_) {
        reportedSize_ = preferredWindowSize();
        requestPreferredSize(*reportedSize_);
    }
}

void WelcomeView::disappeared()
{
    if (step_ == WelcomeStep::permissions) {
        permissionStep_.disappeared();
    }
}

void WelcomeView::requestPreferredSize(foundation::Size size) const
{
    if (onPreferredSize_) {
        onPreferredSize_(size);
    }
}

void WelcomeView::refresh()
{
    reportPreferredSizeIfChanged();
    if (onChange_) {
        onChange_();
    }
}

void WelcomeView::setStep(WelcomeStep step)
{
    if (step == step_) {
        return;
    }
    if (step_ == WelcomeStep::permissions) {
        permissionStep_.disappeared();
    }
    step_ = step;
    refresh();
}

void WelcomeView::reportPreferredSizeIfChanged()
{
    // Before the first show the first report is still to come, with the value of that moment.
    if (!reportedSize_) {
        return;
    }
    const foundation::Size size = preferredWindowSize();
    if (size != *reportedSize_) {
        reportedSize_ = size;
        requestPreferredSize(size);
    }
}

}  // namespace quillora
