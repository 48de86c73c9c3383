#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RuntimeModelOption.h"
#include "local_models/RuntimeHardwareProfile.h"
#include "settings/controls/DownloadableModelRow.h"

namespace quillora {

class ModelDownloadManager;
class RuntimeBootstrapModel;

namespace platform {
class UrlOpener;
}

// The list of the curated downloadable models: one row per model with its install or download
// state, the model recommended for this machine marked, the advanced models in a collapsed
// group, and optionally the folder actions. It keeps nothing but whether the group is open:
// the rows are drawn from the download manager's states and the recommendation for the
// machine at each drawing, and every action goes to the manager, the opener or the embedding
// view's callback.
struct DownloadableModelCatalogView {
    using RowStyle = ModelCatalogRowStyle;

    static constexpr std::string_view advancedModelsTitle = "Advanced Models";
    static constexpr std::string_view advancedModelsSymbol = "slider.horizontal.3";
    static constexpr std::string_view addYourOwnButton = "Add Your Own";
    static constexpr std::string_view addYourOwnSymbol = "folder.badge.plus";
    static constexpr std::string_view refreshButton = "Refresh";
    static constexpr std::string_view refreshSymbol = "arrow.clockwise";
    static constexpr std::string_view folderTitle = "Models folder:";
    static constexpr std::string_view folderHint = "Put a .gguf model file into this folder, then press Refresh.";
    static constexpr std::string_view noFolderModelsNote = "No usable .gguf model in the models folder yet.";

    std::shared_ptr<ModelDownloadManager> modelDownloadManager;
    bool showsAdvancedModels = false;
    RowStyle rowStyle = RowStyle::full;
    // In points; when present the list scrolls inside it.
    std::optional<double> maximumListHeight;
    bool showsFolderActions = false;
    std::optional<std::string> selectedModelFilename;
    std::function<void()> onRefreshModels;
    // The local runtime, whose model list holds every usable GGUF file of the models folder.
    // When given, the models there that the catalogue does not know (a file added by hand) are
    // listed too, installed, before the catalogue's own: onboarding gives it, so that a model
    // added without a network shows where the user looks for it.
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
    // The machine the recommendation is for, read at every drawing.
    std::function<RuntimeHardwareProfile()> hardwareProfile = [] { return RuntimeHardwareProfile::current(); };

    // The rows as drawn now, each with its callbacks.
    struct Lists {
        std::vector<DownloadableModelRow> rows;
        // Present only when the catalogue has advanced models; its rows show while expanded.
        std::optional<std::vector<DownloadableModelRow>> advancedRows;
        // The models of the folder outside the catalogue, in the runtime's order; installed.
        std::vector<DownloadableModelRow> folderRows;
    };
    Lists lists() const;

    // The models folder as shown to the user, the home folder written as "~".
    std::string folderText() const;

    // What a folder action tells the user, under the actions.
    struct FolderNote {
        std::string text;
        bool isProblem = false;

        bool operator==(const FolderNote&) const = default;
    };

    // "Get" and "Retry": the manager starts the download (or does nothing when one runs).
    void download(const DownloadableRuntimeModel& model) const;
    // The cancel button: cancels the model's running task; nothing when there is none.
    void cancel(const DownloadableRuntimeModel& model) const;
    // "Add Your Own": creates the models folder and opens it in the file manager, and says what
    // happened, naming the folder: opening, not opened (no program could open it), or not
    // created (why).
    FolderNote addYourOwn(platform::UrlOpener& opener) const;
    // "Refresh": the embedding view's callback; with the runtime, how many models the folder
    // holds now (none: the folder hint again, as a note).
    FolderNote refresh() const;
};

}  // namespace quillora
