// The runtime manager over the real runtime core and a generated fixture model.

#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaRuntimeCoreJobs.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "profile/ACPFProfileLocation.h"
#include "support/LoadedLlamaModel.h"
#include "support/ScriptedRuntimeMachine.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <atomic>
#include <chrono>
#include <future>

namespace quillora::testing {
namespace {

class RuntimeManagerRealCoreTest : public ::testing::Test {
protected:
    RuntimeManagerRealCoreTest()
    {
        std::filesystem::copy_file(sharedTestModel("llama-spm"), modelURL);
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = folder.path().string();
        manager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, machine.pressure, jobs);
        // The smallest runtime: 768 tokens of context, batches of 64, 2 threads.
        manager->updatePowerModes(false, true);
    }
    ~RuntimeManagerRealCoreTest() override
    {
        executor.discardPendingWork();
        manager.reset();
    }

    template <class T>
    T await(const foundation::Task<T>& task)
    {
        EXPECT_TRUE(executor.runUntil([&task] { return task.isFinished(); }, 300));
        return task.value();
    }

    // Asked on the core's executor, after every job queued before.
    bool coreHoldsAModel()
    {
        bool held = true;
        jobs->core().executor().submit([this, &held] { held = jobs->core().preparedRuntime().has_value(); }).wait();
        return held;
    }

    foundation::VirtualTimeExecutor executor;
    ScriptedRuntimeMachine machine;
    TemporaryDirectory folder;
    std::filesystem::path modelURL = folder / "tiny-model.gguf";
    std::shared_ptr<LlamaRuntimeCoreJobs> jobs = std::make_shared<LlamaRuntimeCoreJobs>();
    std::shared_ptr<LlamaRuntimeManager> manager;
};

TEST_F(RuntimeManagerRealCoreTest, AStartUpReachesReadyWithTheFactsOfTheRealLoad)
{
    const PreparedLlamaRuntime prepared = await(manager->startRuntime());
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::ready("Loaded tiny-model"));
    const LlamaRuntimeDiagnostics& diagnostics = manager->diagnostics().value();
    EXPECT_EQ(diagnostics.runtimeDirectoryPath, folder.path().string());
    EXPECT_EQ(diagnostics.modelFilePath, modelURL.string());
    EXPECT_EQ(diagnostics.backendName, "llama.cpp (in process)");
    EXPECT_EQ(diagnostics.contextWindowTokens, 768);
    EXPECT_EQ(diagnostics.batchSize, 64);
    EXPECT_EQ(diagnostics.threadCount, 2);
    EXPECT_EQ(diagnostics.lastLoadStatus, "Loaded");
    EXPECT_EQ(diagnostics.lastError, std::nullopt);
    EXPECT_EQ(prepared.resolvedRuntime.modelFileURL, modelURL);
    EXPECT_TRUE(coreHoldsAModel());
}

TEST_F(RuntimeManagerRealCoreTest, TokenCountIsLlamaCppsOwnCount)
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog, twice.";
    const LlamaModelPointer vocabulary = loadLlamaModel(modelURL);
    const auto count = [&](const std::string& text) {
        return -llama_tokenize(llama_model_get_vocab(vocabulary.get()), text.data(), static_cast<int32_t>(text.size()),
                               nullptr, 0, false, false);
    };
    const int32_t expected = count(sentence);
    ASSERT_GT(expected, 0);
    (void)await(manager->startRuntime());
    EXPECT_EQ(await(manager->tokenCount(sentence)), expected);
    EXPECT_EQ(await(manager->tokenCount("")), 0);

    // A request being built waits for its counts: they do not queue behind a generation that
    // holds the core's executor.
    std::promise<void> generationEnds;
    std::atomic<bool> generationEnded = false;
    const foundation::JobHandle generation =
        jobs->core().executor().submit([ends = generationEnds.get_future(), &generationEnded]() mutable {
            ends.wait_for(std::chrono::seconds(10));
            generationEnded = true;
        });
    EXPECT_EQ(await(manager->tokenCount(sentence + " Again.")), count(sentence + " Again."));
    EXPECT_FALSE(generationEnded) << "the count waited for the generation";
    generationEnds.set_value();
    generation.wait();
}

TEST_F(RuntimeManagerRealCoreTest, AReleaseLeavesTheCoreHoldingNoModel)
{
    (void)await(manager->startRuntime());
    manager->releaseForNonLocalEngine();
    executor.runUntilIdle();
    EXPECT_FALSE(coreHoldsAModel());
    EXPECT_EQ(manager->diagnostics().value().lastLoadStatus,
              "Released: the selected engine does not use the local model");
}

TEST_F(RuntimeManagerRealCoreTest, ShutdownReturnsWhenTheCoreHasUnloadedWithoutRunningTheMainExecutor)
{
    (void)await(manager->startRuntime());
    manager->shutdownAndWait(10);
    // Read without a job: the unload's signal orders it before this read.
    EXPECT_FALSE(jobs->core().preparedRuntime());
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
}

TEST_F(RuntimeManagerRealCoreTest, TheBootstrapModelStartsAndSwitchesRealModels)
{
    const std::filesystem::path secondURL = folder / "tiny-second.gguf";
    std::filesystem::copy_file(sharedTestModel("llama-spm"), secondURL);
    manager->refreshAvailableModels();
    platform::InMemoryUserDefaults defaults;
    const std::shared_ptr<RuntimeBootstrapModel> model =
        RuntimeBootstrapModel::create(manager, defaults, std::make_shared<platform::ScriptedModalAlerts>());
    ASSERT_EQ(model->selectedModelFilename(), "tiny-model.gguf");

    model->startIfNeeded();
    EXPECT_TRUE(executor.runUntil([&model] { return !model->runtimeTask(); }, 300));
    EXPECT_EQ(model->state(), RuntimeBootstrapState::ready("Loaded tiny-model"));
    EXPECT_TRUE(std::filesystem::exists(ACPFProfileLocation::profileURL(modelURL)));

    await(model->selectModel("tiny-second.gguf"));
    EXPECT_EQ(model->state(), RuntimeBootstrapState::ready("Loaded tiny-second"));
    EXPECT_EQ(model->diagnostics().modelFilePath, secondURL.string());
    EXPECT_TRUE(std::filesystem::exists(ACPFProfileLocation::profileURL(secondURL)));
}

}  // namespace
}  // namespace quillora::testing
