#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "settings/controls/DownloadableModelCatalogView.h"
#include "settings/frame/SettingsViewState.h"
#include "settings/tabs/CloudAPIKeysSection.h"
#include "settings/tabs/EngineSection.h"
#include "settings/tabs/LocalModelsSection.h"
#include "settings/tabs/SettingsViewInputs.h"

namespace quillora {

class FoundationModelAvailabilityService;
class ModelDownloadManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;

// The actions of the Models tab's three sections over the window's shared state. Work that
// takes time (a connection test, an import, a model switch) runs as a main-thread task that
// holds the tab weakly: a task that ends after the window closed writes nothing.
//
// Main thread only; made with create(). The state outlives the tab.
class ModelsTab : public std::enable_shared_from_this<ModelsTab> {
public:
    struct Services {
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
    };

    // `onStateChange` is called after a task changed the state, so that the view redraws.
    static std::shared_ptr<ModelsTab> create(Services services, SettingsViewInputs inputs, SettingsViewState& state,
                                             std::function<void()> onStateChange = {});
    ModelsTab(const ModelsTab&) = delete;
    ModelsTab& operator=(const ModelsTab&) = delete;

    // --- Engine ---------------------------------------------------------------------------
    EngineSectionPresentation engineSection() const;
    // Through the settings store, which writes nothing for the engine already chosen.
    void selectEngine(SuggestionEngineKind engine);
    void selectRefinementProvider(CloudSuggestionProvider provider);

    // --- Cloud API keys -------------------------------------------------------------------
    // Each time the window is shown.
    void loadCloudProviderKeys();
    void saveCloudProviderKeys();
    void clearCloudProviderKeys();
    void resetCloudModelIDsToDefaults();
    // Marks the provider as under test and starts the test without waiting for it. Of two
    // tests of one provider the first to end clears the mark and the last leaves its result.
    void startCloudConnectionTest(CloudSuggestionProvider provider);
    // The keys' privacy sentence.
    std::string keyStorageSummary() const;

    // --- Local models -----------------------------------------------------------------------
    LocalModelsSectionPresentation localModelsSection() const;
    // The catalogue as this section embeds it: full rows, no height limit, no folder actions,
    // the selected model, and refreshLocalModels as its refresh.
    DownloadableModelCatalogView catalogue() const;
    // Starts the switch to that model without waiting for it.
    void selectLocalModel(std::string filename);
    // Creates the models folder and opens it; nothing when it cannot be created.
    void openLocalModelFolder();
    // The download states, then the model list.
    void refreshLocalModels() const;
    // Asks for a model file and starts importing it without waiting; a cancelled panel changes
    // nothing, and a second upload cannot start while one runs.
    void presentLocalModelUploadPanel();
    // The task of the last upload started, if any (tests await it).
    const std::optional<foundation::Task<void>>& importTask() const { return importTask_; }

    // --- Deleting a model ---------------------------------------------------------------------
    // "Delete Model…" beside the selected model: asks for confirmation.
    void requestModelDeletion(const RuntimeModelOption& model);
    // "Delete": removes the file and re-lists the models whatever happened; nothing reported.
    void confirmModelDeletion();
    // "Cancel", or the alert closed otherwise.
    void cancelModelDeletion();

    const SettingsViewInputs& inputs() const { return inputs_; }

private:
    ModelsTab(Services services, SettingsViewInputs inputs, SettingsViewState& state,
              std::function<void()> onStateChange);

    static foundation::Task<void> runConnectionTest(std::weak_ptr<ModelsTab> weak, CloudSuggestionProvider provider,
                                                    foundation::Task<CloudConnectionTestResult> test);
    static foundation::Task<void> runImport(std::weak_ptr<ModelsTab> weak,
                                            std::shared_ptr<ModelDownloadManager> manager, std::filesystem::path url);
    void changed() const;

    const Services services_;
    const SettingsViewInputs inputs_;
    SettingsViewState& state_;
    const std::function<void()> onStateChange_;
    foundation::SubscriptionBag cancellables_;
    std::optional<foundation::Task<void>> importTask_;
};

}  // namespace quillora
