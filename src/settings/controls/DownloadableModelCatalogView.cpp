#include "settings/controls/DownloadableModelCatalogView.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/Files.h"
#include "foundation/URLComponents.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "platform/UrlOpener.h"

namespace quillora {

DownloadableModelCatalogView::Lists DownloadableModelCatalogView::lists() const
{
    Lists lists;
    const auto& states = modelDownloadManager->modelStates().value();
    for (const DownloadableRuntimeModel& model : modelDownloadManager->catalogModels()) {
        const auto state = states.find(model.filename);
        DownloadableModelRow row{
            .model = model,
            .state = state != states.end() ? state->second : ModelDownloadState::idle(),
            .recommendation = RuntimeModelRecommendation::recommended(hardwareProfile()),
            .selectedModelFilename = selectedModelFilename,
            .rowStyle = rowStyle,
            .onDownload = [catalog = *this, model] { catalog.download(model); },
            .onCancel = [catalog = *this, model] { catalog.cancel(model); },
        };
        if (!model.isAdvanced) {
            lists.rows.push_back(std::move(row));
            continue;
        }
        if (!lists.advancedRows) {
            lists.advancedRows.emplace();
        }
        lists.advancedRows->push_back(std::move(row));
    }
    if (runtimeModel) {
        const auto& catalog = modelDownloadManager->catalogModels();
        const auto knows = [&catalog](const std::string& filename) {
            return std::ranges::any_of(catalog, [&filename](const DownloadableRuntimeModel& model) {
                return model.filename == filename ||
                       std::ranges::find(model.alternateFilenames, filename) != model.alternateFilenames.end();
            });
        };
        for (const RuntimeModelOption& option : runtimeModel->availableModels()) {
            if (knows(option.filename)) {
                continue;
            }
            std::error_code ignored;
            const auto bytes = std::filesystem::file_size(option.url, ignored);
            DownloadableRuntimeModel model{
                .filename = option.filename,
                .displayName = std::filesystem::path(option.filename).stem().string(),
                .approximateSizeInGigabytes = ignored ? 0 : static_cast<double>(bytes) / 1e9,
            };
            lists.folderRows.push_back({.model = std::move(model),
                                        .state = ModelDownloadState::downloaded(),
                                        .recommendation = RuntimeModelRecommendation::recommended(hardwareProfile()),
                                        .selectedModelFilename = selectedModelFilename,
                                        .rowStyle = rowStyle});
        }
    }
    return lists;
}

std::string DownloadableModelCatalogView::folderText() const
{
    return foundation::files::pathFromHome(modelDownloadManager->runtimeDirectoryURL());
}

void DownloadableModelCatalogView::download(const DownloadableRuntimeModel& model) const
{
    modelDownloadManager->startDownload(model);
}

void DownloadableModelCatalogView::cancel(const DownloadableRuntimeModel& model) const
{
    const auto& tasks = modelDownloadManager->downloadTasks();
    const auto task = tasks.find(model.filename);
    if (task != tasks.end()) {
        task->second.cancel();
    }
}

DownloadableModelCatalogView::FolderNote DownloadableModelCatalogView::addYourOwn(platform::UrlOpener& opener) const
{
    try {
        modelDownloadManager->ensureRuntimeDirectoryExists();
    } catch (const std::exception& error) {
        return {"The models folder " + folderText() + " could not be made: " + error.what(), true};
    }
    if (!opener.open(foundation::fileURL(modelDownloadManager->runtimeDirectoryURL().string()))) {
        return {"No program on this desktop opens folders. Copy a .gguf model file to " + folderText() +
                    " yourself, then press Refresh.",
                true};
    }
    // Started is not shown: a desktop without a file manager starts the opener all the same, so
    // the folder is named again.
    return {"Opening the models folder " + folderText() + ". Put a .gguf model file there, then press Refresh."};
}

DownloadableModelCatalogView::FolderNote DownloadableModelCatalogView::refresh() const
{
    if (onRefreshModels) {
        onRefreshModels();
    }
    if (!runtimeModel) {
        return {};
    }
    const std::size_t count = runtimeModel->availableModels().size();
    if (count == 0) {
        return {std::string(noFolderModelsNote)};
    }
    return {count == 1 ? std::string("1 model is ready in the models folder.")
                       : std::to_string(count) + " models are ready in the models folder."};
}

}  // namespace quillora
