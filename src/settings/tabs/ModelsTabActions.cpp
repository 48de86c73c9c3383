// The actions of the Models tab's sections, members of the settings view.

#include <exception>
#include <filesystem>
#include <utility>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/CloudSuggestionEngine.h"
#include "foundation/URLComponents.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "platform/FileChooser.h"
#include "platform/UrlOpener.h"
#include "settings/SettingsView.h"
#include "settings/controls/DownloadableModelRow.h"
#include "settings/tabs/CloudAPIKeysSection.h"
#include "settings/tabs/LocalModelsSection.h"

namespace quillora {

using foundation::Task;

RuntimeHardwareProfile SettingsView::hardwareProfile() const
{
    return platform_.hardwareProfile ? platform_.hardwareProfile() : RuntimeHardwareProfile::current();
}

void SettingsView::observeEngineChanges()
{
    if (!services_.suggestionSettings) {
        return;
    }
    std::weak_ptr<SettingsView*> weak = lifetime_;
    cancellables_.insert(
        services_.suggestionSettings->selectedEngine.publisher().dropFirst().sink([weak](SuggestionEngineKind) {
            if (const auto view = weak.lock()) {
                (*view)->cancelModelDeletion();
            }
        }));
}

void SettingsView::selectEngine(SuggestionEngineKind engine)
{
    services_.suggestionSettings->setSelectedEngine(engine);
}

void SettingsView::selectHybridCloudProvider(CloudSuggestionProvider provider)
{
    services_.suggestionSettings->setSelectedHybridCloudProvider(provider);
}

void SettingsView::setCloudKeyText(CloudSuggestionProvider provider, std::string text)
{
    updateState([&](SettingsViewState& state) { cloudKeyText(state, provider) = std::move(text); });
}

void SettingsView::setCloudModelIDText(CloudSuggestionProvider provider, std::string text)
{
    updateState([&](SettingsViewState& state) { cloudModelIDText(state, provider) = std::move(text); });
}

void SettingsView::loadCloudProviderKeys()
{
    if (credentialStore() == nullptr || standardUserDefaults() == nullptr) {
        return;
    }
    updateState([this](SettingsViewState& state) {
        quillora::loadCloudProviderKeys(state, *credentialStore(), *standardUserDefaults());
    });
}

void SettingsView::saveCloudProviderKeys()
{
    if (credentialStore() == nullptr || standardUserDefaults() == nullptr) {
        return;
    }
    std::vector<CloudSuggestionProvider> edited;
    std::vector<CloudSuggestionProvider> changed;
    updateState([&](SettingsViewState& state) {
        for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
            if (cloudKeyText(state, provider) != initialCloudKeyText(state, provider)) {
                edited.push_back(provider);
            }
        }
        changed = quillora::saveCloudProviderKeys(state, *credentialStore(), *standardUserDefaults());
    });
    // A new key is untested until its test ends; a removed one has nothing to test.
    if (services_.suggestionSettings) {
        for (const CloudSuggestionProvider provider : edited) {
            services_.suggestionSettings->recordCloudKeyTest(provider, std::nullopt);
        }
    }
    for (const CloudSuggestionProvider provider : changed) {
        startCloudConnectionTest(provider);
    }
}

void SettingsView::clearCloudProviderKeys()
{
    if (credentialStore() == nullptr) {
        return;
    }
    updateState([this](SettingsViewState& state) { quillora::clearCloudProviderKeys(state, *credentialStore()); });
    if (services_.suggestionSettings) {
        for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
            services_.suggestionSettings->recordCloudKeyTest(provider, std::nullopt);
        }
    }
}

void SettingsView::resetCloudModelIDsToDefaults()
{
    if (standardUserDefaults() == nullptr) {
        return;
    }
    updateState(
        [this](SettingsViewState& state) { quillora::resetCloudModelIDsToDefaults(state, *standardUserDefaults()); });
}

void SettingsView::startCloudConnectionTest(CloudSuggestionProvider provider)
{
    if (!platform_.connectionTest && (credentialStore() == nullptr || standardUserDefaults() == nullptr)) {
        return;
    }
    Task<CloudConnectionTestResult> test = [&] {
        if (platform_.connectionTest) {
            return platform_.connectionTest(provider);
        }
        return CloudSuggestionEngine::performConnectionTestRequest(provider, *credentialStore(),
                                                                   *standardUserDefaults());
    }();
    updateState([provider](SettingsViewState& state) { state.testingCloudProviders.insert(provider); });
    runCloudConnectionTest(lifetime_, provider, std::move(test));
}

Task<void> SettingsView::runCloudConnectionTest(std::weak_ptr<SettingsView*> weak, CloudSuggestionProvider provider,
                                                Task<CloudConnectionTestResult> test)
{
    CloudConnectionTestResult result = co_await test;
    const auto view = weak.lock();
    if (!view) {
        co_return;
    }
    if (const auto& settings = (*view)->services_.suggestionSettings) {
        using Outcome = CloudConnectionTestResult::Outcome;
        settings->recordCloudKeyTest(provider, result.outcome == Outcome::notConfigured
                                                   ? std::nullopt
                                                   : std::optional(result.outcome == Outcome::success));
    }
    (*view)->updateState([&](SettingsViewState& state) {
        state.testingCloudProviders.erase(provider);
        state.cloudConnectionResults.insert_or_assign(provider, std::move(result));
    });
}

void SettingsView::selectLocalModel(std::string filename)
{
    if (services_.runtimeModel) {
        services_.runtimeModel->selectModel(std::move(filename));
    }
}

void SettingsView::openLocalModelFolder()
{
    if (!services_.modelDownloadManager || urlOpener() == nullptr) {
        return;
    }
    try {
        services_.modelDownloadManager->ensureRuntimeDirectoryExists();
    } catch (const std::exception&) {
        return;
    }
    urlOpener()->open(foundation::fileURL(services_.modelDownloadManager->runtimeDirectoryURL().string()));
}

void SettingsView::refreshLocalModels()
{
    if (services_.modelDownloadManager) {
        services_.modelDownloadManager->refreshModelStates();
    }
    if (services_.runtimeModel) {
        services_.runtimeModel->runtimeManager()->refreshAvailableModels();
    }
}

void SettingsView::presentLocalModelUploadPanel()
{
    if (state().isImportingLocalModel || platform_.fileChooser == nullptr || !services_.modelDownloadManager) {
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        platform_.fileChooser->chooseFile(LocalModelsSection::uploadPanel());
    if (!chosen) {
        return;
    }
    updateState([&](SettingsViewState& state) {
        state.isImportingLocalModel = true;
        state.localModelImportMessage = "Validating " + chosen->filename().string() + "\u2026";
    });
    importTask_ = runLocalModelImport(lifetime_, services_.modelDownloadManager, *chosen);
}

Task<void> SettingsView::runLocalModelImport(std::weak_ptr<SettingsView*> weak,
                                             std::shared_ptr<ModelDownloadManager> manager, std::filesystem::path file)
{
    std::optional<std::string> installed;
    std::string failure;
    try {
        installed = co_await manager->importLocalModel(std::move(file));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    const auto view = weak.lock();
    if (!view) {
        co_return;
    }
    if (installed) {
        (*view)->refreshLocalModels();
    }
    (*view)->updateState([&](SettingsViewState& state) {
        state.localModelImportMessage = installed ? "Imported " + modelFileStem(*installed) + "."
                                                  : "Adding the model failed: " + DiagnosticRedactor::redact(failure);
        state.isImportingLocalModel = false;
    });
}

void SettingsView::requestModelDeletion(RuntimeModelOption model)
{
    updateState([&](SettingsViewState& state) { state.pendingDeletionModel = std::move(model); });
}

void SettingsView::confirmModelDeletion()
{
    const std::optional<RuntimeModelOption> model = state().pendingDeletionModel;
    if (!model) {
        return;
    }
    if (services_.modelDownloadManager) {
        services_.modelDownloadManager->deleteInstalledModel(model->filename);
    }
    if (services_.runtimeModel) {
        services_.runtimeModel->runtimeManager()->refreshAvailableModels();
    }
    cancelModelDeletion();
}

void SettingsView::cancelModelDeletion()
{
    updateState([](SettingsViewState& state) { state.pendingDeletionModel.reset(); });
}

}  // namespace quillora
