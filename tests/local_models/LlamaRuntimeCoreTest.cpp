// Loading, unloading and the contexts of the runtime core.

#include "RuntimeCoreTesting.h"

#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace quillora::testing {
namespace {

TEST(LlamaRuntimeCoreTest, LoadDescribesTheRuntimeAndKeepsItForTheSameFile)
{
    auto api = std::make_shared<RecordingLlamaApi>();
    LlamaRuntimeCore core(api);
    EXPECT_FALSE(core.backendInitialized());
    LlamaRuntimeConfiguration configuration = testConfiguration();
    configuration.contextWindowTokens = 300;
    configuration.batchSize = 16;
    configuration.threadCount = 0;
    configuration.gpuLayerCount = -1;
    const ResolvedLlamaRuntime runtime = resolvedRuntime(sharedTestModel("llama-spm"));

    const PreparedLlamaRuntime prepared = core.load(runtime, configuration);
    EXPECT_EQ(prepared, (PreparedLlamaRuntime{runtime, 300, 16, 1, -1, "llama.cpp (in process)"}));
    EXPECT_EQ(core.preparedRuntime(), prepared);
    EXPECT_TRUE(core.backendInitialized());
    EXPECT_NE(core.vocabulary(), nullptr);
    ASSERT_TRUE(api->lastModelParameters);
    EXPECT_EQ(api->lastModelParameters->n_gpu_layers, -1);
    EXPECT_EQ(api->lastModelParameters->load_mode, LLAMA_LOAD_MODE_MMAP);

    // The loaded file is not loaded again, whatever the configuration says.
    LlamaRuntimeConfiguration other = configuration;
    other.contextWindowTokens = 512;
    EXPECT_EQ(core.load(runtime, other), prepared);
    EXPECT_EQ(api->modelsLoaded, 1);
}

TEST(LlamaRuntimeCoreTest, EveryContextHasTheRuntimesParameters)
{
    LlamaRuntimeConfiguration configuration = testConfiguration();
    configuration.contextWindowTokens = 320;
    configuration.batchSize = 32;
    configuration.threadCount = 2;
    LoadedCore loaded("llama-spm", configuration);
    loaded.core.prefill("Hello world", std::nullopt, testOptions());

    ASSERT_TRUE(loaded.api->lastContextParameters);
    const llama_context_params& parameters = *loaded.api->lastContextParameters;
    EXPECT_EQ(parameters.n_ctx, 320u);
    EXPECT_EQ(parameters.n_batch, 32u);
    EXPECT_EQ(parameters.n_ubatch, 32u);
    EXPECT_EQ(parameters.n_seq_max, 1u);
    EXPECT_EQ(parameters.n_threads, 2);
    EXPECT_EQ(parameters.n_threads_batch, 2);
    EXPECT_TRUE(parameters.offload_kqv);
    EXPECT_FALSE(parameters.kv_unified);
}

// A generation runs on no more threads than there are processors with nothing else to run as
// it starts (at least one), and on the configured count when those are enough or not known:
// the context made for it and the cached one it reuses alike.
TEST(LlamaRuntimeCoreTest, AGenerationRunsOnTheProcessorsLeftIdle)
{
    struct Case {
        std::optional<int64_t> idle;
        int32_t threads;
    };
    for (const Case& test : {Case{std::nullopt, 3}, Case{8, 3}, Case{2, 2}, Case{0, 1}, Case{-5, 1}}) {
        SCOPED_TRACE(test.idle ? std::to_string(*test.idle) : "unknown");
        LlamaRuntimeConfiguration configuration = testConfiguration();
        configuration.threadCount = 3;
        LoadedCore loaded("llama-spm", configuration);
        loaded.idleProcessors = test.idle;
        loaded.core.prefill("Hello world", std::nullopt, testOptions());
        ASSERT_TRUE(loaded.api->lastContextParameters);
        EXPECT_EQ(loaded.api->lastContextParameters->n_threads, test.threads);
        EXPECT_EQ(loaded.api->lastContextParameters->n_threads_batch, test.threads);

        loaded.core.prefill("Hello world and more", std::nullopt, testOptions());
        ASSERT_FALSE(loaded.api->threadCounts.empty());
        EXPECT_EQ(loaded.api->threadCounts.back(), test.threads);
    }
}

// The applications the user types in come first on the processors a generation wants too.
TEST(LlamaRuntimeCoreTest, TheCoresWorkRunsBelowTheApplicationsPriority)
{
    const auto ownNiceness = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int callers = ownNiceness();
    LlamaRuntimeCore core;
    int niceness = 0;
    core.executor().submit([&] { niceness = ownNiceness(); }).wait();
    EXPECT_GE(niceness, platform::backgroundNiceness);
    EXPECT_EQ(ownNiceness(), callers) << "the caller's thread keeps its own";
}

TEST(LlamaRuntimeCoreTest, LoadingAnotherFileUnloadsTheFirst)
{
    LoadedCore loaded("llama-spm");
    loaded.core.prefill("Hello world", std::nullopt, testOptions());
    ASSERT_EQ(loaded.api->liveContexts(), 1);

    const ResolvedLlamaRuntime other = resolvedRuntime(sharedTestModel("starcoder"), "Other");
    EXPECT_EQ(loaded.core.load(other, testConfiguration()).resolvedRuntime, other);
    EXPECT_EQ(loaded.api->modelsFreed, 1);
    EXPECT_EQ(loaded.api->liveModels(), 1);
    EXPECT_EQ(loaded.api->liveContexts(), 0);
    EXPECT_FALSE(loaded.core.promptCache());
    EXPECT_EQ(loaded.api->backendFrees, 1);
    EXPECT_EQ(loaded.api->backendInits, 2);
}

TEST(LlamaRuntimeCoreTest, AFileThatDoesNotLoadFailsAndTheNextLoadStillWorks)
{
    TemporaryDirectory folder;
    const auto broken = folder / "Broken.gguf";
    std::ofstream(broken) << "not a model";
    LoadedCore loaded("llama-spm");

    const LlamaRuntimeError error =
        runtimeErrorOf([&] { loaded.core.load(resolvedRuntime(broken, "Broken"), testConfiguration()); });
    EXPECT_EQ(error, LlamaRuntimeError::unavailable("Unable to load Broken with llama.cpp."));
    EXPECT_FALSE(loaded.core.preparedRuntime());
    EXPECT_EQ(loaded.core.vocabulary(), nullptr);
    EXPECT_EQ(loaded.api->liveModels(), 0);  // the model loaded before is gone
    EXPECT_TRUE(loaded.core.backendInitialized());
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.prefill("Hello", 1, testOptions()); }),
              LlamaRuntimeError::unavailable("The llama model is not loaded."));

    loaded.core.load(resolvedRuntime(sharedTestModel("llama-spm")), testConfiguration());
    EXPECT_NO_THROW(loaded.core.prefill("Hello", std::nullopt, testOptions()));
}

TEST(LlamaRuntimeCoreTest, UnloadFreesEverythingAndTheNextLoadStartsTheBackendAgain)
{
    LoadedCore loaded("llama-spm");
    loaded.core.prefill("Hello world", std::nullopt, testOptions());
    const int logSets = loaded.api->logSets;
    EXPECT_LE(logSets, 1);  // set once per process: an earlier test may have set it

    loaded.core.unload();
    EXPECT_EQ(loaded.api->liveContexts(), 0);
    EXPECT_EQ(loaded.api->liveModels(), 0);
    EXPECT_EQ(loaded.api->backendFrees, 1);
    EXPECT_FALSE(loaded.core.backendInitialized());
    EXPECT_FALSE(loaded.core.preparedRuntime());
    EXPECT_FALSE(loaded.core.promptCache());
    loaded.core.unload();
    EXPECT_EQ(loaded.api->backendFrees, 1);

    loaded.core.load(resolvedRuntime(sharedTestModel("llama-spm")), testConfiguration());
    EXPECT_EQ(loaded.api->backendInits, 2);
    EXPECT_EQ(loaded.api->logSets, logSets);
}

TEST(LlamaRuntimeCoreTest, ACoreDiscardedWithoutUnloadFreesItsHandles)
{
    auto api = std::make_shared<RecordingLlamaApi>();
    {
        LlamaRuntimeCore core(api);
        core.load(resolvedRuntime(sharedTestModel("llama-spm")), testConfiguration());
        core.prefill("Hello world", std::nullopt, testOptions());
    }
    EXPECT_EQ(api->liveContexts(), 0);
    EXPECT_EQ(api->liveModels(), 0);
    EXPECT_EQ(api->backendFrees, 1);
}

TEST(LlamaRuntimeCoreTest, AContextThatCannotBeCreatedLeavesNoCache)
{
    LoadedCore loaded("llama-spm");
    loaded.api->failContextCreation = true;
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.prefill("Hello world", std::nullopt, testOptions()); }),
              LlamaRuntimeError::generationFailed("Unable to create a llama context."));
    EXPECT_FALSE(loaded.core.promptCache());
}

TEST(LlamaRuntimeCoreTest, OperationsRunOnTheCoresExecutorAndResumeOnTheMainThread)
{
    foundation::VirtualTimeExecutor executor;
    auto api = std::make_shared<RecordingLlamaApi>();
    LlamaRuntimeCore core(api);
    auto task = foundation::Task<bool>::run([&]() -> foundation::Task<bool> {
        const PreparedLlamaRuntime prepared = co_await core.perform(
            &LlamaRuntimeCore::load, resolvedRuntime(sharedTestModel("llama-spm")), testConfiguration());
        co_await core.perform(&LlamaRuntimeCore::prefill, std::string("Hello world"), std::optional<int64_t>(),
                              testOptions());
        const auto countTokens = [text = std::string("Hello world")](LlamaRuntimeCore& onExecutor) {
            return LlamaRuntimeCore::tokenize(text, onExecutor.vocabulary(), false, false).size();
        };
        const size_t tokenCount = co_await core.perform(countTokens);
        co_return prepared.contextWindowTokens == 256 && tokenCount == 2 && executor.isMainThread();
    });
    ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(task.value());
    EXPECT_EQ(api->liveContexts(), 1);
}

}  // namespace
}  // namespace quillora::testing
