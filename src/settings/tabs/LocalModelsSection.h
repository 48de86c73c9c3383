#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RuntimeModelOption.h"
#include "core/SuggestionEngineKind.h"
#include "menubar/MenuBarStatus.h"
#include "platform/FileChooser.h"
#include "settings/frame/SettingsViewState.h"
#include "settings/tabs/EngineSection.h"

namespace quillora {

class SettingsView;
struct DownloadableModelCatalogView;

// The "Local Models" section of the Models tab: the installed model the local engine runs, the
// catalogue, the models folder and uploading a model file of one's own.
struct LocalModelsSection {
    static constexpr std::string_view localEngineCaption =
        "Download a model below. Models are stored locally on this computer.";
    static constexpr std::string_view otherEngineCaption =
        "These models are used when Engine is set to Open Source or Hybrid.";
    static constexpr std::string_view noModelsText =
        "No local GGUF models found. Download one below or add your own model file.";
    static constexpr std::string_view selectedModelPickerTitle = "Selected Model";
    static constexpr std::string_view localFolderLabel = "Local Folder";
    static constexpr std::string_view localFolderNote =
        "Put GGUF files in the local model folder, or add a model file here: it is checked before it becomes "
        "selectable.";
    static constexpr std::string_view openLocalFolderButton = "Open Local Folder";
    static constexpr std::string_view uploadButton = "Add Model File";
    static constexpr std::string_view uploadSymbol = "square.and.arrow.down";
    static constexpr std::string_view uploadingButton = "Adding";
    static constexpr std::string_view uploadingSymbol = "hourglass";
    static constexpr std::string_view refreshButton = "Refresh";
    static constexpr std::string_view deleteModelButton = "Delete Model\u2026";

    static constexpr std::string_view deletionAlertTitle = "Delete Model?";
    static constexpr std::string_view deleteButton = "Delete";
    static constexpr std::string_view cancelButton = "Cancel";

    // The upload panel: one existing GGUF file, its extension in any letter case.
    static platform::FileChooserRequest uploadPanel();
};

// The section as drawn now.
struct LocalModelsSectionPresentation {
    std::string caption;
    // Without installed models the text of their absence replaces the picker.
    std::optional<std::string> noModelsText;
    // One item per installed model, shown by its file stem, standing for its file name.
    std::vector<PickerItem<std::string>> modelItems;
    // The selected model's file name, else the first model's, else empty.
    std::string selectedFilename;
    std::string uploadTitle;
    std::string uploadSymbol;
    bool isUploadEnabled = true;
    std::optional<std::string> importMessage;
    MenuBarStatusColorRole importMessageColor = MenuBarStatusColorRole::secondary;

    bool operator==(const LocalModelsSectionPresentation&) const = default;
};

LocalModelsSectionPresentation localModelsSection(SuggestionEngineKind engine,
                                                  const std::vector<RuntimeModelOption>& availableModels,
                                                  const std::optional<std::string>& selectedModelFilename,
                                                  const SettingsViewState& state);

// The section of the view's services and state; empty without a runtime model.
LocalModelsSectionPresentation localModelsSection(const SettingsView& view);

// The catalogue as this section embeds it: full rows, no height limit, no folder actions, the
// selected model, and the view's refreshLocalModels as its refresh callback.
DownloadableModelCatalogView localModelsCatalogue(SettingsView& view);

// Red when the message holds "failed" in any letter case, also a success line of a file so
// named; secondary otherwise.
MenuBarStatusColorRole importMessageColor(std::string_view message);

// "Remove <file stem> from Quillora's local models folder?"
std::string modelDeletionMessage(const RuntimeModelOption& model);

}  // namespace quillora
