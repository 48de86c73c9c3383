#pragma once

// Shared set-up of the runtime manager tests: a manager over the scripted core, with
// installed model files in a folder of its own, scripted hardware, power state and memory
// pressure, on the virtual-time executor.

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/LlamaRuntimeManager.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedPowerState.h"
#include "support/RuntimeTestValues.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora::testing {

using Operation = ScriptedLlamaRuntimeCore::Operation;
using StateKind = RuntimeBootstrapState::Kind;

inline constexpr uint64_t gibibyte = uint64_t{1} << 30;

// The error a finished task threw; a test failure when it succeeded or threw another type.
template <class T>
LlamaRuntimeError runtimeErrorOf(const foundation::Task<T>& task)
{
    try {
        (void)task.value();
    } catch (const LlamaRuntimeError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
        return LlamaRuntimeError::generationFailed("<another error>");
    }
    ADD_FAILURE() << "no error was thrown";
    return LlamaRuntimeError::generationFailed("<none>");
}

// The names of the diagnostics fields each publication changed, one per publication ("" for
// a publication that changed none); two changes at once show as "a+b".
inline std::vector<std::string> changedDiagnosticFields(const std::vector<LlamaRuntimeDiagnostics>& published,
                                                        const LlamaRuntimeDiagnostics& start)
{
    std::vector<std::string> names;
    LlamaRuntimeDiagnostics before = start;
    for (const LlamaRuntimeDiagnostics& after : published) {
        std::string changed;
        const auto note = [&changed](bool differs, const char* name) {
            if (differs) {
                changed += (changed.empty() ? "" : "+") + std::string(name);
            }
        };
        note(before.runtimeDirectoryPath != after.runtimeDirectoryPath, "runtimeDirectoryPath");
        note(before.modelFilePath != after.modelFilePath, "modelFilePath");
        note(before.backendName != after.backendName, "backendName");
        note(before.contextWindowTokens != after.contextWindowTokens, "contextWindowTokens");
        note(before.batchSize != after.batchSize, "batchSize");
        note(before.threadCount != after.threadCount, "threadCount");
        note(before.gpuLayerCount != after.gpuLayerCount, "gpuLayerCount");
        note(before.lastLoadStatus != after.lastLoadStatus, "lastLoadStatus");
        note(before.lastError != after.lastError, "lastError");
        names.push_back(changed);
        before = after;
    }
    return names;
}

class RuntimeManagerTest : public ::testing::Test {
protected:
    using Facts = platform::ScriptedHardwareInfo::Facts;

    RuntimeManagerTest() { install({"alpha.gguf", "beta.gguf"}); }
    ~RuntimeManagerTest() override
    {
        recording.cancelAll();
        executor.discardPendingWork();
        manager.reset();
    }

    // Model files the locator lists (named like no catalogue model, so any size will do).
    void install(std::initializer_list<std::string> names)
    {
        for (const std::string& name : names) {
            const std::filesystem::path path = folder / name;
            std::ofstream(path, std::ios::binary) << "GGUF";
            std::filesystem::resize_file(path, 64);
        }
    }
    void remove(const std::string& name) { std::filesystem::remove(folder / name); }

    void useHardware(Facts facts)
    {
        hardwareInstall.reset();
        hardware = std::make_unique<platform::ScriptedHardwareInfo>(facts);
        hardwareInstall.emplace(*hardware);
    }

    LlamaRuntimeConfiguration baseConfiguration() const
    {
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = folder.path().string();
        configuration.preferredModelNames = {"zeta.gguf"};  // not installed: the order stays by name
        configuration.gpuLayerCount = 7;
        return configuration;
    }

    // Creates the manager and records everything it publishes from then on.
    void createManager()
    {
        manager = LlamaRuntimeManager::create(baseConfiguration(), BundledRuntimeLocator{}, pressure, core,
                                              [this](std::counting_semaphore<>& signal, double timeout) {
                                                  shutdownWaits.push_back(timeout);
                                                  if (duringShutdownWait) {
                                                      duringShutdownWait();
                                                  }
                                                  signalledBeforeTimeout = signal.try_acquire();
                                              });
        recording.insert(manager->state().publisher().dropFirst().sink(
            [this](const RuntimeBootstrapState& state) { states.push_back(state); }));
        recording.insert(manager->diagnostics().publisher().dropFirst().sink(
            [this](const LlamaRuntimeDiagnostics& value) { diagnostics.push_back(value); }));
    }

    void drain() { executor.runUntilIdle(); }

    // Runs the executor and finishes every job the core receives, oldest first, until
    // nothing is left to do.
    void settle()
    {
        for (;;) {
            drain();
            const std::shared_ptr<ScriptedLlamaRuntimeCore::Job> job = core->pending();
            if (!job) {
                return;
            }
            core->finish(*job);
        }
    }

    // The selected model started and ready, with its warm-up done; the records are cleared.
    PreparedLlamaRuntime startReady()
    {
        const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
        settle();
        EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
        clearRecords();
        return started.value();
    }

    void clearRecords()
    {
        states.clear();
        diagnostics.clear();
    }

    std::vector<std::string> statesText() const
    {
        std::vector<std::string> texts;
        for (const RuntimeBootstrapState& state : states) {
            texts.push_back(state.kind() == StateKind::idle ? "idle" : state.message());
        }
        return texts;
    }

    std::optional<std::string> lastLoadStatus() const { return manager->diagnostics().value().lastLoadStatus; }
    std::optional<std::string> loadedFilename() const
    {
        if (!core->loadedRuntime()) {
            return std::nullopt;
        }
        return core->loadedRuntime()->resolvedRuntime.modelFileURL.filename().string();
    }

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    std::unique_ptr<platform::ScriptedHardwareInfo> hardware = std::make_unique<platform::ScriptedHardwareInfo>();
    std::optional<platform::HardwareInfo::Install> hardwareInstall{std::in_place, *hardware};
    platform::ScriptedMemoryPressureSource pressure;
    TemporaryDirectory folder;
    std::shared_ptr<ScriptedLlamaRuntimeCore> core = ScriptedLlamaRuntimeCore::create();
    std::vector<double> shutdownWaits;
    std::function<void()> duringShutdownWait;
    bool signalledBeforeTimeout = false;
    std::shared_ptr<LlamaRuntimeManager> manager;
    std::vector<RuntimeBootstrapState> states;
    std::vector<LlamaRuntimeDiagnostics> diagnostics;
    foundation::SubscriptionBag recording;
};

}  // namespace quillora::testing
