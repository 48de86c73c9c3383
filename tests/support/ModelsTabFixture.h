#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/SecureCredentialStore.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "engines/UnsupportedFoundationModelAvailabilityProvider.h"
#include "foundation/Continuation.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedFileChooser.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedPowerState.h"
#include "settings/SettingsView.h"
#include "support/ScriptedDownloadSession.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/SettingsViewFixture.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora::testing {

// Connection tests that end when the test says, each with the result it is given.
class ScriptedConnectionTests {
public:
    using Result = CloudConnectionTestResult;

    std::function<foundation::Task<Result>(CloudSuggestionProvider)> test()
    {
        return [this](CloudSuggestionProvider provider) { return run(this, provider); };
    }
    // The tests started and not yet ended, oldest first.
    std::vector<CloudSuggestionProvider> pending() const
    {
        std::vector<CloudSuggestionProvider> providers;
        for (const auto& [provider, continuation] : pending_) {
            providers.push_back(provider);
        }
        return providers;
    }
    // Ends the pending test at `index` with `result`.
    void finish(std::size_t index, Result result)
    {
        const auto continuation = pending_.at(index).second;
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
        continuation.resume(std::move(result));
    }

private:
    static foundation::Task<Result> run(ScriptedConnectionTests* self, CloudSuggestionProvider provider)
    {
        co_return co_await foundation::withContinuation<Result>(
            [self, provider](foundation::Continuation<Result> continuation) {
                self->pending_.emplace_back(provider, std::move(continuation));
            });
    }

    std::vector<std::pair<CloudSuggestionProvider, foundation::Continuation<Result>>> pending_;
};

// A settings view with the Models tab's services and platform objects: the frame's services
// and settings store, the real credential store over the in-memory keychain, the real download
// manager and bootstrap model over a temporary models folder, a scripted on-device model, a
// recording opener and a scripted file chooser. The frame's recording user defaults are also
// the standard domain.
class ModelsTabFixture {
public:
    ModelsTabFixture() = default;
    virtual ~ModelsTabFixture()
    {
        view.reset();
        runtimeModel.reset();
        runtimeManager.reset();
        downloads.reset();
        executor().discardPendingWork();
    }

    foundation::VirtualTimeExecutor& executor() { return frame.desktop.executor; }

    // Builds the view; the models folder holds what the test put there before.
    void makeView(FoundationModelAvailabilityState availability = FoundationModelAvailabilityState::unavailable(
                      FoundationModelAvailabilityService::unsupportedSystemMessage))
    {
        view.reset();
        runtimeModel.reset();
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = models.path().string();
        runtimeManager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, core);
        runtimeModel = RuntimeBootstrapModel::create(runtimeManager, defaults, alerts);
        downloads = ModelDownloadManager::create(
            [this](const platform::URLSessionConfiguration&,
                   std::shared_ptr<platform::URLSessionDownloadDelegate> delegate) {
                sessions.push_back(std::make_shared<ScriptedDownloadSession>(transfers.path(), std::move(delegate)));
                return sessions.back();
            },
            {.runtimeDirectory = models.path(), .catalog = catalog});
        availabilityService = FoundationModelAvailabilityService::make(
            std::make_shared<UnsupportedFoundationModelAvailabilityProvider>(availability));
        view = std::make_unique<SettingsView>(services(), SettingsTab::models, platform());
        executor().runUntilIdle();
        defaults.clearWrites();
    }
    SettingsView::Services services()
    {
        SettingsView::Services services = frame.services();
        services.foundationModelAvailabilityService = availabilityService;
        services.runtimeModel = runtimeModel;
        services.modelDownloadManager = downloads;
        return services;
    }
    SettingsView::Platform platform()
    {
        SettingsView::Platform platform = frame.platform();
        platform.credentialStore = &credentials;
        platform.standardUserDefaults = &defaults;
        if (!useRealConnectionTest) {
            platform.connectionTest = connectionTests.test();
        }
        platform.pasteboard = &frame.desktop.pasteboard;
        platform.urlOpener = &opener;
        platform.fileChooser = &chooser;
        return platform;
    }
    const SettingsViewState& state() const { return view->state(); }
    // Writes a file into the models folder.
    void install(const std::string& name, std::string_view contents = "GGUF and then some weights")
    {
        writeText(models.path() / name, contents);
    }

    SettingsViewFixture frame;
    RecordingUserDefaults& defaults = frame.defaults;
    std::shared_ptr<SuggestionSettingsModel>& settings = frame.settings;
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    platform::ScriptedMemoryPressureSource pressure;
    platform::InMemoryKeychain keychain;
    SecureCredentialStore credentials{keychain, defaults, [] { return std::string("device"); }};
    platform::RecordingUrlOpener opener;
    platform::ScriptedFileChooser chooser;
    ScriptedConnectionTests connectionTests;
    bool useRealConnectionTest = false;
    TemporaryDirectory models;
    TemporaryDirectory transfers;
    // The download catalogue; the built-in one when none.
    std::optional<std::vector<DownloadableRuntimeModel>> catalog;
    // The session of each transfer the download manager started, oldest first.
    std::vector<std::shared_ptr<ScriptedDownloadSession>> sessions;
    std::shared_ptr<ScriptedLlamaRuntimeCore> core = ScriptedLlamaRuntimeCore::create();
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    std::shared_ptr<LlamaRuntimeManager> runtimeManager;
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
    std::shared_ptr<ModelDownloadManager> downloads;
    std::shared_ptr<FoundationModelAvailabilityService> availabilityService;
    std::unique_ptr<SettingsView> view;
};

}  // namespace quillora::testing
