#include "settings/tabs/LocalModelsSection.h"

#include "core/SuggestionSettingsModel.h"
#include "foundation/Text.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "settings/SettingsView.h"
#include "settings/controls/DownloadableModelCatalogView.h"
#include "settings/controls/DownloadableModelRow.h"

namespace quillora {

platform::FileChooserRequest LocalModelsSection::uploadPanel()
{
    return {"Add a Local GGUF Model File", "Add", {"gguf"}};
}

MenuBarStatusColorRole importMessageColor(std::string_view message)
{
    return foundation::text::containsCaseInsensitive(message, "failed") ? MenuBarStatusColorRole::red
                                                                        : MenuBarStatusColorRole::secondary;
}

LocalModelsSectionPresentation localModelsSection(SuggestionEngineKind engine,
                                                  const std::vector<RuntimeModelOption>& availableModels,
                                                  const std::optional<std::string>& selectedModelFilename,
                                                  const SettingsViewState& state)
{
    LocalModelsSectionPresentation section;
    section.caption = usesLocalModel(engine) ? LocalModelsSection::localEngineCaption
                                             : LocalModelsSection::otherEngineCaption;
    if (availableModels.empty()) {
        section.noModelsText = LocalModelsSection::noModelsText;
    }
    for (const RuntimeModelOption& model : availableModels) {
        section.modelItems.push_back({modelFileStem(model.filename), model.filename, true});
    }
    if (selectedModelFilename) {
        section.selectedFilename = *selectedModelFilename;
    } else if (!availableModels.empty()) {
        section.selectedFilename = availableModels.front().filename;
    }
    section.isUploadEnabled = !state.isImportingLocalModel;
    section.uploadTitle = state.isImportingLocalModel ? LocalModelsSection::uploadingButton
                                                      : LocalModelsSection::uploadButton;
    section.uploadSymbol = state.isImportingLocalModel ? LocalModelsSection::uploadingSymbol
                                                       : LocalModelsSection::uploadSymbol;
    section.importMessage = state.localModelImportMessage;
    if (state.localModelImportMessage) {
        section.importMessageColor = importMessageColor(*state.localModelImportMessage);
    }
    return section;
}

LocalModelsSectionPresentation localModelsSection(const SettingsView& view)
{
    const auto& services = view.services();
    if (!services.runtimeModel) {
        return localModelsSection(services.suggestionSettings->selectedEngine.value(), {}, std::nullopt, view.state());
    }
    return localModelsSection(services.suggestionSettings->selectedEngine.value(),
                              services.runtimeModel->availableModels(), services.runtimeModel->selectedModelFilename(),
                              view.state());
}

DownloadableModelCatalogView localModelsCatalogue(SettingsView& view)
{
    DownloadableModelCatalogView catalogue;
    catalogue.modelDownloadManager = view.services().modelDownloadManager;
    catalogue.rowStyle = DownloadableModelCatalogView::RowStyle::full;
    catalogue.showsFolderActions = false;
    if (view.services().runtimeModel) {
        catalogue.selectedModelFilename = view.services().runtimeModel->selectedModelFilename();
    }
    catalogue.onRefreshModels = [&view] { view.refreshLocalModels(); };
    catalogue.hardwareProfile = [&view] { return view.hardwareProfile(); };
    return catalogue;
}

std::string modelDeletionMessage(const RuntimeModelOption& model)
{
    return "Remove " + modelFileStem(model.filename) + " from Quillora's local models folder?";
}

}  // namespace quillora
