#include "settings/controls/DownloadableModelCatalogView.h"

#include "foundation/URLComponents.h"
#include "local_models/ModelDownloadManager.h"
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
    return lists;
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

void DownloadableModelCatalogView::addYourOwn(platform::UrlOpener& opener) const
{
    try {
        modelDownloadManager->ensureRuntimeDirectoryExists();
    } catch (const std::exception&) {
        return;
    }
    opener.open(foundation::fileURL(modelDownloadManager->runtimeDirectoryURL().string()));
}

void DownloadableModelCatalogView::refresh() const
{
    if (onRefreshModels) {
        onRefreshModels();
    }
}

}  // namespace quillora
