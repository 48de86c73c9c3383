#include "local_models/RuntimeBootstrapModel.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessInfo.h"
#include "local_models/RuntimeDebugLog.h"
#include "local_models/RuntimeModelSelection.h"

namespace quillora {

using foundation::Task;

namespace {

// The catalogue's small, medium and large models, lightest first.
constexpr std::array<std::string_view, 3> lighterModelOrder = {
    "Qwen3.5-0.8B-Base.i1-Q6_K.gguf",
    "Qwen3.5-2B-Base.i1-Q4_K_M.gguf",
    "Qwen3.5-4B-Base.i1-Q4_K_M.gguf",
};

// The file name without its directory and extension.
std::string displayName(const std::string& filename)
{
    return std::filesystem::path(filename).filename().stem().string();
}

}  // namespace

std::shared_ptr<RuntimeBootstrapModel> RuntimeBootstrapModel::create(
    std::shared_ptr<LlamaRuntimeManager> runtimeManager, platform::UserDefaults& userDefaults,
    std::shared_ptr<platform::ModalAlerts> alerts, DebugSink debugSink)
{
    std::shared_ptr<RuntimeBootstrapModel> model(
        new RuntimeBootstrapModel(std::move(runtimeManager), userDefaults, std::move(alerts), std::move(debugSink)));
    const LlamaRuntimeManager& manager = *model->runtimeManager_;
    model->applySelection(
        resolveSelectedModelFilename(userDefaults.stringValue(selectedModelKey), manager.availableModels().value()));

    const WeakSelf weakSelf = model;
    model->runtimeManager_->setOnMemoryPressureRuntimeReleased([weakSelf](const MemoryPressureRuntimeRelease& release) {
        if (const std::shared_ptr<RuntimeBootstrapModel> self = weakSelf.lock()) {
            self->handleMemoryPressureRelease(release.pressureLabel, release.releasedModelFilename);
        }
    });
    model->cancellables_.insert(manager.state().publisher().sink([weakSelf](const RuntimeBootstrapState& state) {
        if (const std::shared_ptr<RuntimeBootstrapModel> self = weakSelf.lock()) {
            self->state_.set(state);
        }
    }));
    model->cancellables_.insert(
        manager.diagnostics().publisher().sink([weakSelf](const LlamaRuntimeDiagnostics& diagnostics) {
            if (const std::shared_ptr<RuntimeBootstrapModel> self = weakSelf.lock()) {
                self->diagnostics_.set(diagnostics);
            }
        }));
    model->cancellables_.insert(
        manager.availableModels().publisher().sink([weakSelf](const std::vector<RuntimeModelOption>& models) {
            if (const std::shared_ptr<RuntimeBootstrapModel> self = weakSelf.lock()) {
                self->handleAvailableModelsChange(models);
            }
        }));
    return model;
}

RuntimeBootstrapModel::RuntimeBootstrapModel(std::shared_ptr<LlamaRuntimeManager> runtimeManager,
                                             platform::UserDefaults& userDefaults,
                                             std::shared_ptr<platform::ModalAlerts> alerts, DebugSink debugSink)
    : state_(runtimeManager->state().value()), diagnostics_(runtimeManager->diagnostics().value()),
      availableModels_(runtimeManager->availableModels().value()), runtimeManager_(std::move(runtimeManager)),
      userDefaults_(userDefaults), alerts_(std::move(alerts)),
      debugSink_(debugSink ? std::move(debugSink) : DebugSink(writeRuntimeDebugLine))
{
}

RuntimeBootstrapModel::~RuntimeBootstrapModel() = default;

Task<std::optional<int64_t>> RuntimeBootstrapModel::tokenCount(std::string text)
{
    return runtimeManager_->tokenCount(std::move(text));
}

void RuntimeBootstrapModel::applySelection(std::optional<std::string> filename)
{
    if (filename) {
        userDefaults_.set(selectedModelKey, *filename);
    } else {
        userDefaults_.remove(selectedModelKey);
    }
    runtimeManager_->setSelectedModelFilename(runtimeManager_->resolveModelFilename(filename));
    selectedModelFilename_.set(std::move(filename));
}

void RuntimeBootstrapModel::handleAvailableModelsChange(std::vector<RuntimeModelOption> models)
{
    availableModels_.set(std::move(models));
    applySelection(resolveSelectedModelFilename(selectedModelFilename_.value(),
                                                userDefaults_.stringValue(selectedModelKey), availableModels_.value()));
}

bool RuntimeBootstrapModel::isInstalled(const std::string& filename) const
{
    const std::vector<RuntimeModelOption>& models = availableModels_.value();
    return std::any_of(models.begin(), models.end(),
                       [&filename](const RuntimeModelOption& model) { return model.filename == filename; });
}

// --- Start, reload and switch ------------------------------------------------------------------

void RuntimeBootstrapModel::startIfNeeded()
{
    if (runtimeTask_ || availableModels_.value().empty()) {
        return;
    }
    runtimeTask_ = runRuntimeTask(weak_from_this(), runtimeManager_, std::nullopt);
}

Task<void> RuntimeBootstrapModel::runRuntimeTask(WeakSelf weakSelf, std::shared_ptr<LlamaRuntimeManager> manager,
                                                 std::optional<std::string> switchTo)
{
    if (weakSelf.expired()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (switchTo) {
            co_await manager->selectModel(std::move(*switchTo));
        } else {
            co_await manager->startRuntime();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !weakSelf.expired()) {
        co_await manager->prepareAutocompleteProfile();
    }
    if (const std::shared_ptr<RuntimeBootstrapModel> self = weakSelf.lock()) {
        if (failure) {
            self->debugLog(switchTo ? "Runtime model switch failed" : "Runtime startup failed", failure);
        }
        self->runtimeTask_.reset();
    }
}

void RuntimeBootstrapModel::reloadSelectedModel()
{
    if (availableModels_.value().empty() || !selectedModelFilename_.value()) {
        return;
    }
    // Not kept: the manager shares one start-up among all its callers, so a reload needs no
    // guard of its own.
    (void)Task<void>::run([weakSelf = weak_from_this(), manager = runtimeManager_]() -> Task<void> {
        if (!weakSelf.expired()) {
            co_await manager->prepareAutocompleteProfile();
        }
    });
}

void RuntimeBootstrapModel::cancelRuntimeTask()
{
    if (runtimeTask_) {
        runtimeTask_->cancel();
        runtimeTask_.reset();
    }
}

Task<void> RuntimeBootstrapModel::selectModel(std::string filename)
{
    if (!isInstalled(filename)) {
        return finished();
    }
    if (selectedModelFilename_.value() == filename && state_.value().kind() == RuntimeBootstrapState::Kind::ready) {
        return finished();
    }
    if (runtimeTask_) {
        return finished();
    }
    userDefaults_.set(selectedModelKey, filename);
    selectedModelFilename_.set(filename);
    if (onWillReloadModel_) {
        onWillReloadModel_();
    }
    runtimeTask_ = runRuntimeTask(weak_from_this(), runtimeManager_, std::move(filename));
    return *runtimeTask_;
}

Task<void> RuntimeBootstrapModel::finished() { co_return; }

// --- Memory pressure -------------------------------------------------------------------------

std::optional<std::string> RuntimeBootstrapModel::lighterFallbackModel(const std::string& releasedFilename) const
{
    for (const std::string_view candidate : lighterModelOrder) {
        if (candidate != releasedFilename && isInstalled(std::string(candidate))) {
            return std::string(candidate);
        }
    }
    for (const RuntimeModelOption& model : availableModels_.value()) {
        if (model.filename != releasedFilename) {
            return model.filename;
        }
    }
    return std::nullopt;
}

void RuntimeBootstrapModel::handleMemoryPressureRelease(const std::string& pressureLabel,
                                                        const std::string& releasedFilename)
{
    std::optional<std::string> chosen = lighterFallbackModel(releasedFilename);
    if (!chosen) {
        return;
    }
    // Nothing is loaded here: the manager loads the new selection at its next start-up.
    applySelection(chosen);
    presentDowngradeNotice(pressureLabel, releasedFilename, *chosen);
}

void RuntimeBootstrapModel::presentDowngradeNotice(const std::string& pressureLabel,
                                                   const std::string& releasedFilename,
                                                   const std::string& chosenFilename)
{
    // One notice at a time: releases while it is up only change the selection.
    if (foundation::ProcessInfo::current().isRunningTests() || isPresentingDowngradeNotice_) {
        return;
    }
    isPresentingDowngradeNotice_ = true;
    platform::ModalAlert alert;
    alert.messageText = "Quillora switched to a lighter model";
    alert.informativeText = "Linux reported " + pressureLabel + " memory pressure, so Quillora released " +
                            displayName(releasedFilename) + " and selected " + displayName(chosenFilename) +
                            " for the next suggestion. " + "You can change it back in Models.";
    alert.buttons = {"OK"};
    (void)runNotice(weak_from_this(), alerts_, std::move(alert));
}

Task<void> RuntimeBootstrapModel::runNotice(WeakSelf weakSelf, std::shared_ptr<platform::ModalAlerts> alerts,
                                            platform::ModalAlert alert)
{
    alerts->activateIgnoringOtherApps();
    try {
        (void)co_await alerts->runModal(std::move(alert));
    } catch (...) {
        // An alert that could not be shown ends like a dismissed one.
    }
    if (const std::shared_ptr<RuntimeBootstrapModel> self = weakSelf.lock()) {
        self->isPresentingDowngradeNotice_ = false;
    }
}

void RuntimeBootstrapModel::debugLog(std::string_view context, const std::exception_ptr& error) const
{
    if (!foundation::isDebugLogEnabled()) {
        return;
    }
    debugSink_(std::string(context) + ": " + DiagnosticRedactor::redact(foundation::describeError(error)));
}

}  // namespace quillora
