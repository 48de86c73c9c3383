#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_models/RuntimeHardwareProfile.h"
#include "settings/controls/DownloadableModelRow.h"

namespace quillora {

class ModelDownloadManager;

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
    static constexpr std::string_view folderHint = "Drop any .gguf model into the folder above.";

    std::shared_ptr<ModelDownloadManager> modelDownloadManager;
    bool showsAdvancedModels = false;
    RowStyle rowStyle = RowStyle::full;
    // In points; when present the list scrolls inside it.
    std::optional<double> maximumListHeight;
    bool showsFolderActions = false;
    std::optional<std::string> selectedModelFilename;
    std::function<void()> onRefreshModels;
    // The machine the recommendation is for, read at every drawing.
    std::function<RuntimeHardwareProfile()> hardwareProfile = [] { return RuntimeHardwareProfile::current(); };

    // The rows as drawn now, each with its callbacks.
    struct Lists {
        std::vector<DownloadableModelRow> rows;
        // Present only when the catalogue has advanced models; its rows show while expanded.
        std::optional<std::vector<DownloadableModelRow>> advancedRows;
    };
    Lists lists() const;

    // "Get" and "Retry": the manager starts the download (or does nothing when one runs).
    void download(const DownloadableRuntimeModel& model) const;
    // The cancel button: cancels the model's running task; nothing when there is none.
    void cancel(const DownloadableRuntimeModel& model) const;
    // "Add Your Own": creates the models folder and opens it; when the folder cannot be
    // created nothing is opened or shown.
    void addYourOwn(platform::UrlOpener& opener) const;
    // "Refresh": the embedding view's callback.
    void refresh() const;
};

}  // namespace quillora
