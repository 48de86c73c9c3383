#include "settings/tabs/ModelsTab.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "app/DiagnosticRedactor.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "foundation/URLComponents.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "platform/FileChooser.h"
#include "platform/UrlOpener.h"
#include "settings/controls/DownloadableModelRow.h"

namespace quillora {

using foundation::Task;

std::shared_ptr<ModelsTab> ModelsTab::create(Services services, SettingsViewInputs inputs, SettingsViewState& state,
                                             std::function<void()> onStateChange)
{
    std::shared_ptr<ModelsTab> tab(
        new ModelsTab(std::move(services), std::move(inputs), state, std::move(onStateChange)));
    // A change of engine dismisses a deletion waiting for confirmation, without deleting.
    std::weak_ptr<ModelsTab> weak = tab;
    tab->cancellables_.insert(
        tab->services_.suggestionSettings->selectedEngine.publisher().dropFirst().sink([weak](SuggestionEngineKind) {
            if (const auto self = weak.lock(); self && self->state_.pendingDeletionModel) {
                self->state_.pendingDeletionModel.reset();
                self->changed();
            }
        }));
    return tab;
}

ModelsTab::ModelsTab(Services services, SettingsViewInputs inputs, SettingsViewState& state,
                     std::function<void()> onStateChange)
    : services_(std::move(services)), inputs_(std::move(inputs)), state_(state),
      onStateChange_(std::move(onStateChange))
{
}

void ModelsTab::changed() const
{
    if (onStateChange_) {
        onStateChange_();
    }
}

EngineSectionPresentation ModelsTab::engineSection() const
{
    return quillora::engineSection(*services_.suggestionSettings,
                                   services_.foundationModelAvailabilityService->state.value(),
                                   *inputs_.credentialStore, *inputs_.userDefaults);
}

void ModelsTab::selectEngine(SuggestionEngineKind engine) { services_.suggestionSettings->setSelectedEngine(engine); }

void ModelsTab::selectRefinementProvider(CloudSuggestionProvider provider)
{
    services_.suggestionSettings->setSelectedHybridCloudProvider(provider);
}

void ModelsTab::loadCloudProviderKeys()
{
    quillora::loadCloudProviderKeys(state_, *inputs_.credentialStore, *inputs_.userDefaults);
}

void ModelsTab::saveCloudProviderKeys()
{
    for (const CloudSuggestionProvider provider :
         quillora::saveCloudProviderKeys(state_, *inputs_.credentialStore, *inputs_.userDefaults)) {
        startCloudConnectionTest(provider);
    }
}

void ModelsTab::clearCloudProviderKeys() { quillora::clearCloudProviderKeys(state_, *inputs_.credentialStore); }

void ModelsTab::resetCloudModelIDsToDefaults()
{
    quillora::resetCloudModelIDsToDefaults(state_, *inputs_.userDefaults);
}

void ModelsTab::startCloudConnectionTest(CloudSuggestionProvider provider)
{
    state_.testingCloudProviders.insert(provider);
    runConnectionTest(weak_from_this(), provider, inputs_.effectiveConnectionTest()(provider));
}

Task<void> ModelsTab::runConnectionTest(std::weak_ptr<ModelsTab> weak, CloudSuggestionProvider provider,
                                        Task<CloudConnectionTestResult> test)
{
    CloudConnectionTestResult result = co_await test;
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    self->state_.testingCloudProviders.erase(provider);
    self->state_.cloudConnectionResults.insert_or_assign(provider, std::move(result));
    self->changed();
}

std::string ModelsTab::keyStorageSummary() const
{
    return cloudPrivacyDisclosure(*services_.suggestionSettings).keyStorageSummary;
}

LocalModelsSectionPresentation ModelsTab::localModelsSection() const
{
    return quillora::localModelsSection(services_.suggestionSettings->selectedEngine.value(),
                                        services_.runtimeModel->availableModels(),
                                        services_.runtimeModel->selectedModelFilename(), state_);
}

DownloadableModelCatalogView ModelsTab::catalogue() const
{
    std::weak_ptr<const ModelsTab> weak = weak_from_this();
    DownloadableModelCatalogView catalogue;
    catalogue.modelDownloadManager = services_.modelDownloadManager;
    catalogue.rowStyle = DownloadableModelCatalogView::RowStyle::full;
    catalogue.showsFolderActions = false;
    catalogue.selectedModelFilename = services_.runtimeModel->selectedModelFilename();
    catalogue.onRefreshModels = [weak] {
        if (const auto self = weak.lock()) {
            self->refreshLocalModels();
        }
    };
    catalogue.hardwareProfile = inputs_.hardwareProfile;
    return catalogue;
}

void ModelsTab::selectLocalModel(std::string filename) { services_.runtimeModel->selectModel(std::move(filename)); }

void ModelsTab::openLocalModelFolder()
{
    try {
        services_.modelDownloadManager->ensureRuntimeDirectoryExists();
    } catch (const std::exception&) {
        return;
    }
    inputs_.urlOpener->open(foundation::fileURL(services_.modelDownloadManager->runtimeDirectoryURL().string()));
}

void ModelsTab::refreshLocalModels() const
{
    services_.modelDownloadManager->refreshModelStates();
    services_.runtimeModel->runtimeManager()->refreshAvailableModels();
}

void ModelsTab::presentLocalModelUploadPanel()
{
    if (state_.isImportingLocalModel) {
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        inputs_.fileChooser->chooseFile(LocalModelsSection::uploadPanel());
    if (!chosen) {
        return;
    }
    state_.isImportingLocalModel = true;
    state_.localModelImportMessage = "Validating " + chosen->filename().string() + "\u2026";
    importTask_ = runImport(weak_from_this(), services_.modelDownloadManager, *chosen);
}

Task<void> ModelsTab::runImport(std::weak_ptr<ModelsTab> weak, std::shared_ptr<ModelDownloadManager> manager,
                                std::filesystem::path url)
{
    std::optional<std::string> installed;
    std::string failure;
    try {
        installed = co_await manager->importLocalModel(std::move(url));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    if (installed) {
        self->refreshLocalModels();
        self->state_.localModelImportMessage = "Imported " + modelFileStem(*installed) + ".";
    } else {
        self->state_.localModelImportMessage = "Upload failed: " + DiagnosticRedactor::redact(failure);
    }
    self->state_.isImportingLocalModel = false;
    self->changed();
}

void ModelsTab::requestModelDeletion(const RuntimeModelOption& model) { state_.pendingDeletionModel = model; }

void ModelsTab::confirmModelDeletion()
{
    if (!state_.pendingDeletionModel) {
        return;
    }
    const std::string filename = state_.pendingDeletionModel->filename;
    services_.modelDownloadManager->deleteInstalledModel(filename);
    services_.runtimeModel->runtimeManager()->refreshAvailableModels();
    state_.pendingDeletionModel.reset();
}

void ModelsTab::cancelModelDeletion() { state_.pendingDeletionModel.reset(); }

}  // namespace quillora
