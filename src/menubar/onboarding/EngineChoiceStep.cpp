#include "menubar/onboarding/EngineChoiceStep.h"

#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"

namespace quillora {

EngineChoiceStep::EngineChoiceStep(Services services, std::function<void()> onBack, std::function<void()> onContinue)
    : services_(std::move(services)), onBack_(std::move(onBack)), onContinue_(std::move(onContinue))
{
}

std::optional<SuggestionEngineKind> EngineChoiceStep::selectedEngine() const
{
    if (!services_.suggestionSettings) {
        return std::nullopt;
    }
    return services_.suggestionSettings->selectedEngine.value();
}

bool EngineChoiceStep::isOnDeviceModelAvailable() const
{
    return isSelectable(SuggestionEngineKind::appleIntelligence) && services_.foundationModelAvailabilityService &&
           services_.foundationModelAvailabilityService->state.value().isAvailable;
}

std::optional<std::string> EngineChoiceStep::localRuntimeFailure() const
{
    if (!services_.runtimeModel) {
        return std::nullopt;
    }
    const RuntimeBootstrapState state = services_.runtimeModel->state();
    if (state.kind() != RuntimeBootstrapState::Kind::failed) {
        return std::nullopt;
    }
    return state.message();
}

std::string EngineChoiceStep::unavailableReason() const
{
    if (!isSelectable(SuggestionEngineKind::appleIntelligence) || !services_.foundationModelAvailabilityService) {
        return FoundationModelAvailabilityService::unsupportedSystemMessage;
    }
    return services_.foundationModelAvailabilityService->state.value().message();
}

EngineCardPresentation EngineChoiceStep::appleCard() const
{
    const bool available = isOnDeviceModelAvailable();
    return {.artworkName = "apple_intelligence",
            .title = "System Model",
            .badge = "Beta",
            .subtitle = available ? std::string("Built into the system. No model download.") : unavailableReason(),
            .isSelected = available && selectedEngine() == SuggestionEngineKind::appleIntelligence,
            .isAvailable = available};
}

EngineCardPresentation EngineChoiceStep::openSourceCard() const
{
    return {.artworkName = "WelcomeAppIcon",
            .title = "Open Source Local Model",
            .badge = "Recommended",
            .subtitle = "Runs in-process on x86-64 and ARM64. Use this for the most predictable local setup.",
            .isSelected = selectedEngine() == SuggestionEngineKind::llamaOpenSource,
            .isAvailable = true};
}

bool EngineChoiceStep::showsCatalogPanel() const { return selectedEngine() == SuggestionEngineKind::llamaOpenSource; }

EngineCatalogPanelFields EngineChoiceStep::catalogPanelFields() const
{
    EngineCatalogPanelFields fields;
    if (services_.runtimeModel) {
        fields.selectedModelFilename = services_.runtimeModel->selectedModelFilename();
    }
    fields.runtimeModel = services_.runtimeModel;
    fields.onRefreshModels = [services = services_] {
        EngineChoiceStep(services, nullptr, nullptr).refreshLocalModels();
    };
    return fields;
}

bool EngineChoiceStep::hasInstalledLocalModel(const std::vector<DownloadableRuntimeModel>& catalogModels,
                                              const std::map<std::string, ModelDownloadState>& modelStates,
                                              const std::vector<RuntimeModelOption>& availableModels)
{
    for (const DownloadableRuntimeModel& model : catalogModels) {
        const auto found = modelStates.find(model.filename);
        if (found != modelStates.end() && found->second == ModelDownloadState::downloaded()) {
            return true;
        }
    }
    return !availableModels.empty();
}

bool EngineChoiceStep::hasInstalledLocalModel() const
{
    static const std::vector<DownloadableRuntimeModel> noCatalog;
    static const std::map<std::string, ModelDownloadState> noStates;
    const auto& downloads = services_.modelDownloadManager;
    return hasInstalledLocalModel(
        downloads ? downloads->catalogModels() : noCatalog, downloads ? downloads->modelStates().value() : noStates,
        services_.runtimeModel ? services_.runtimeModel->availableModels() : std::vector<RuntimeModelOption>{});
}

bool EngineChoiceStep::canContinueFromEngineStep() const
{
    const std::optional<SuggestionEngineKind> engine = selectedEngine();
    if (!engine) {
        return false;
    }
    switch (*engine) {
    case SuggestionEngineKind::openAICloud:
    case SuggestionEngineKind::anthropicCloud:
    case SuggestionEngineKind::grokCloud: return true;
    case SuggestionEngineKind::llamaOpenSource:
    case SuggestionEngineKind::hybridLocalCloud: return hasInstalledLocalModel() && !localRuntimeFailure();
    case SuggestionEngineKind::appleIntelligence: return isOnDeviceModelAvailable();
    }
    return false;
}

std::optional<std::string> EngineChoiceStep::engineStepDisabledHint() const
{
    const std::optional<SuggestionEngineKind> engine = selectedEngine();
    if (engine && usesLocalModel(*engine)) {
        if (hasInstalledLocalModel()) {
            if (const std::optional<std::string> failure = localRuntimeFailure()) {
                return std::string(localModelFailedHint) + *failure;
            }
        }
        return std::string(localModelHint);
    }
    if (engine == SuggestionEngineKind::appleIntelligence) {
        return std::string(onDeviceHint);
    }
    return std::nullopt;
}

WelcomeNavigation EngineChoiceStep::navigation() const
{
    return {.canGoBack = true,
            .canContinue = canContinueFromEngineStep(),
            .disabledHint = engineStepDisabledHint(),
            .onBack = onBack_,
            .onContinue = onContinue_};
}

void EngineChoiceStep::chooseAppleIntelligence() const
{
    if (services_.suggestionSettings && isOnDeviceModelAvailable()) {
        services_.suggestionSettings->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    }
}

void EngineChoiceStep::chooseOpenSource() const
{
    if (services_.suggestionSettings) {
        services_.suggestionSettings->setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    }
}

void EngineChoiceStep::refreshLocalModels() const
{
    if (services_.modelDownloadManager) {
        services_.modelDownloadManager->refreshModelStates();
    }
    if (services_.runtimeModel && services_.runtimeModel->runtimeManager()) {
        services_.runtimeModel->runtimeManager()->refreshAvailableModels();
        // A model found by the refresh is loaded at once, as one the application installs is: a
        // file that is no usable model then says so while the user can still choose another.
        const std::optional<SuggestionEngineKind> engine = selectedEngine();
        if (engine && usesLocalModel(*engine) && !services_.runtimeModel->availableModels().empty()) {
            services_.runtimeModel->startIfNeeded();
        }
    }
}

}  // namespace quillora
