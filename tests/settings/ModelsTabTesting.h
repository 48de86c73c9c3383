#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "engines/UnsupportedFoundationModelAvailabilityProvider.h"
#include "foundation/Continuation.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedFileChooser.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedPowerState.h"
#include "settings/tabs/ModelsTab.h"
#include "support/RecordingUserDefaults.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora::testing {

// Connection tests that end when the test says, each with the result it is given.
class ScriptedConnectionTests {
public:
    using Result = CloudConnectionTestResult;

    SettingsViewInputs::ConnectionTest test()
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

// The Models tab over a real settings store, credential store, download manager and bootstrap
// model, on the in-memory keychain, recording user defaults and a temporary models folder.
class ModelsTabFixture {
public:
    ModelsTabFixture() = default;
    virtual ~ModelsTabFixture()
    {
        tab.reset();
        runtimeModel.reset();
        runtimeManager.reset();
        executor.discardPendingWork();
    }

    // Builds the tab; the models folder holds what the test put there before.
    void makeTab(FoundationModelAvailabilityState availability = FoundationModelAvailabilityState::unavailable(
                     FoundationModelAvailabilityService::unsupportedSystemMessage))
    {
        tab.reset();
        runtimeModel.reset();
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = models.path().string();
        runtimeManager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, core);
        runtimeModel = RuntimeBootstrapModel::create(runtimeManager, defaults, alerts);
        downloads =
            ModelDownloadManager::create([](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
                                         {.runtimeDirectory = models.path()});
        availabilityService = FoundationModelAvailabilityService::make(
            std::make_shared<UnsupportedFoundationModelAvailabilityProvider>(availability));
        SettingsViewInputs inputs;
        inputs.credentialStore = &credentials;
        inputs.userDefaults = &defaults;
        inputs.connectionTest = useRealConnectionTest ? nullptr : connectionTests.test();
        inputs.urlOpener = &opener;
        inputs.fileChooser = &chooser;
        tab = ModelsTab::create({settings, availabilityService, runtimeModel, downloads}, inputs, state);
        executor.runUntilIdle();
        defaults.clearWrites();
    }
    // Writes a file into the models folder.
    void install(const std::string& name, std::string_view contents = "GGUF and then some weights")
    {
        writeText(models.path() / name, contents);
    }

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    platform::ScriptedMemoryPressureSource pressure;
    RecordingUserDefaults defaults;
    platform::InMemoryKeychain keychain;
    SecureCredentialStore credentials{keychain, defaults, [] { return std::string("device"); }};
    std::shared_ptr<SuggestionSettingsModel> settings = std::make_shared<SuggestionSettingsModel>(defaults);
    platform::RecordingUrlOpener opener;
    platform::ScriptedFileChooser chooser;
    ScriptedConnectionTests connectionTests;
    bool useRealConnectionTest = false;
    TemporaryDirectory models;
    std::shared_ptr<ScriptedLlamaRuntimeCore> core = ScriptedLlamaRuntimeCore::create();
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    std::shared_ptr<LlamaRuntimeManager> runtimeManager;
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
    std::shared_ptr<ModelDownloadManager> downloads;
    std::shared_ptr<FoundationModelAvailabilityService> availabilityService;
    SettingsViewState state;
    std::shared_ptr<ModelsTab> tab;
};

}  // namespace quillora::testing
