// The runtime manager's start-up lifecycle: shared start-ups, supersession, stops during a
// load and releases whose unloads are not awaited, each interleaving forced on the scripted
// core.

#include "RuntimeManagerTesting.h"

#include <algorithm>

namespace quillora::testing {
namespace {

std::vector<std::string> filenames(const std::vector<RuntimeModelOption>& options)
{
    std::vector<std::string> names;
    for (const RuntimeModelOption& option : options) {
        names.push_back(option.filename);
    }
    return names;
}

TEST_F(RuntimeManagerTest, ConstructionListsTheInstalledModelsAndLoadsNothing)
{
    createManager();
    drain();
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
    EXPECT_EQ(manager->diagnostics().value(), LlamaRuntimeDiagnostics{});
    EXPECT_EQ(filenames(manager->availableModels().value()), (std::vector<std::string>{"alpha.gguf", "beta.gguf"}));
    EXPECT_EQ(manager->selectedModelFilename(), "alpha.gguf");
    EXPECT_FALSE(manager->cachedRuntime());
    EXPECT_FALSE(manager->isStartingUp());
    EXPECT_FALSE(manager->isIdleReleaseArmed());
    EXPECT_TRUE(core->jobs().empty());
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RuntimeManagerTest, ConstructionWithoutInstalledModelsSelectsNothing)
{
    remove("alpha.gguf");
    remove("beta.gguf");
    createManager();
    EXPECT_TRUE(manager->availableModels().value().empty());
    EXPECT_EQ(manager->selectedModelFilename(), std::nullopt);
    EXPECT_EQ(manager->diagnostics().value(), LlamaRuntimeDiagnostics{});
}

TEST_F(RuntimeManagerTest, AStartUpPublishesItsStepsAndThenTheLoadedRuntimeFieldByField)
{
    createManager();
    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Starting local model runtime.", "Loading alpha into memory."}));
    EXPECT_EQ(states[0].kind(), StateKind::starting);
    EXPECT_EQ(states[1].kind(), StateKind::loading);
    EXPECT_EQ(changedDiagnosticFields(diagnostics, {}),
              (std::vector<std::string>{"", "lastLoadStatus", "modelFilePath"}));
    EXPECT_EQ(lastLoadStatus(), "Starting");
    EXPECT_EQ(manager->diagnostics().value().modelFilePath, (folder / "alpha.gguf").string());
    EXPECT_EQ(manager->startupModelFilename(), "alpha.gguf");

    const auto load = core->pending(Operation::load);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->runtime, (ResolvedLlamaRuntime{folder.path(), folder / "alpha.gguf", "alpha"}));
    EXPECT_EQ(load->configuration, manager->activeRuntimeConfiguration());

    const LlamaRuntimeDiagnostics beforeLoad = manager->diagnostics().value();
    clearRecords();
    core->finish(*load);
    drain();
    EXPECT_EQ(changedDiagnosticFields(diagnostics, beforeLoad),
              (std::vector<std::string>{"runtimeDirectoryPath", "", "backendName", "contextWindowTokens", "batchSize",
                                        "threadCount", "gpuLayerCount", "lastLoadStatus", ""}));
    const LlamaRuntimeDiagnostics& loaded = manager->diagnostics().value();
    EXPECT_EQ(loaded.runtimeDirectoryPath, folder.path().string());
    EXPECT_EQ(loaded.backendName, "scripted backend");
    EXPECT_EQ(loaded.contextWindowTokens, manager->activeRuntimeConfiguration().contextWindowTokens);
    EXPECT_EQ(loaded.gpuLayerCount, 7);
    EXPECT_EQ(loaded.lastLoadStatus, "Loaded");
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Loaded alpha"}));
    EXPECT_EQ(states.back().kind(), StateKind::ready);
    EXPECT_FALSE(manager->isStartingUp());
    EXPECT_EQ(manager->startupModelFilename(), std::nullopt);
    EXPECT_EQ(manager->cachedRuntime(), load->prepared);
    EXPECT_TRUE(manager->isIdleReleaseArmed());

    // The callers resume after a one-token warm-up, whose failure changes nothing.
    const auto warmUp = core->pending(Operation::generate);
    ASSERT_TRUE(warmUp);
    EXPECT_EQ(warmUp->text, " ");
    EXPECT_EQ(warmUp->reusablePromptBytes, std::nullopt);
    EXPECT_FALSE(warmUp->onPartial);
    const LlamaGenerationOptions expectedWarmUp{
        .sampling =
            {
                .maxPredictionTokens = 1,
                .temperature = 0.2,
                .topK = 40,
                .topP = 0.95,
                .minP = 0.05,
                .repetitionPenalty = 1.05,
                .noRepeatNGramSize = 0,
                .constrainedDecodingEnabled = true,
                .contextMode = SuggestionContextMode::generalWriting,
            },
        .stopAtArgmaxEOG = true,
        .allowsMultilineOutput = false,
    };
    EXPECT_EQ(warmUp->options, expectedWarmUp);
    EXPECT_FALSE(started.isFinished());
    clearRecords();
    core->fail(*warmUp, std::make_exception_ptr(LlamaRuntimeError::generationFailed("warm-up failed")));
    drain();
    EXPECT_EQ(started.value(), load->prepared);
    EXPECT_EQ(manager->state().value().kind(), StateKind::ready);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RuntimeManagerTest, TwoCallersForOneModelShareOneLoadAndEachInstallsIt)
{
    createManager();
    const foundation::Task<PreparedLlamaRuntime> first = manager->startRuntime();
    const foundation::Task<PreparedLlamaRuntime> second = manager->startRuntime();
    drain();
    EXPECT_EQ(core->operations(), (std::vector<Operation>{Operation::load}));
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Starting local model runtime.", "Loading alpha into memory."}));

    core->finish(Operation::load);
    drain();
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Starting local model runtime.", "Loading alpha into memory.",
                                                      "Loaded alpha", "Loaded alpha"}));
    EXPECT_EQ(core->operations(), (std::vector<Operation>{Operation::load, Operation::generate, Operation::generate}));
    settle();
    EXPECT_EQ(first.value(), second.value());
    EXPECT_TRUE(manager->isIdleReleaseArmed());
}

TEST_F(RuntimeManagerTest, TheLoadedModelIsReturnedWithNothingPublished)
{
    createManager();
    const PreparedLlamaRuntime prepared = startReady();
    const size_t jobCount = core->jobs().size();
    const foundation::Task<PreparedLlamaRuntime> again = manager->startRuntime();
    drain();
    EXPECT_EQ(again.value(), prepared);
    EXPECT_EQ(core->jobs().size(), jobCount);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RuntimeManagerTest, AnotherModelAskedForDuringALoadSupersedesItAndTheLateLoadChangesNothing)
{
    createManager();
    const foundation::Task<PreparedLlamaRuntime> forAlpha = manager->startRuntime();
    const foundation::Task<PreparedLlamaRuntime> joinedAlpha = manager->startRuntime();
    drain();
    manager->setSelectedModelFilename("beta.gguf");
    const foundation::Task<PreparedLlamaRuntime> forBeta = manager->startRuntime();
    drain();
    // Beta's start-up begins at once, without waiting for alpha's load.
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Starting local model runtime.", "Loading alpha into memory.",
                                                      "Starting local model runtime.", "Loading beta into memory."}));
    EXPECT_EQ(manager->startupModelFilename(), "beta.gguf");
    ASSERT_EQ(core->operations(), (std::vector<Operation>{Operation::load, Operation::load}));
    EXPECT_TRUE(core->jobs()[0]->isCancelled());

    clearRecords();
    core->finish(*core->jobs()[0]);
    drain();
    EXPECT_EQ(runtimeErrorOf(forAlpha), LlamaRuntimeError::cancelled());
    EXPECT_EQ(runtimeErrorOf(joinedAlpha), LlamaRuntimeError::cancelled());
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_TRUE(manager->isStartingUp());
    EXPECT_EQ(manager->startupModelFilename(), "beta.gguf");
    EXPECT_FALSE(manager->cachedRuntime());

    core->finish(*core->jobs()[1]);
    settle();
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Loaded beta"}));
    EXPECT_EQ(forBeta.value().resolvedRuntime.modelDisplayName, "beta");
    EXPECT_EQ(loadedFilename(), "beta.gguf");
}

TEST_F(RuntimeManagerTest, AStopDuringALoadPublishesIdleAtOnceAndFailedWhenTheLoadEnds)
{
    createManager();
    startReady();
    manager->setSelectedModelFilename("beta.gguf");
    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    const LlamaRuntimeDiagnostics beforeStop = manager->diagnostics().value();
    clearRecords();

    manager->stop();
    EXPECT_EQ(statesText(), (std::vector<std::string>{"idle"}));
    EXPECT_EQ(changedDiagnosticFields(diagnostics, beforeStop),
              (std::vector<std::string>{"modelFilePath", "backendName", "contextWindowTokens", "batchSize",
                                        "threadCount", "gpuLayerCount", "lastLoadStatus", ""}));
    EXPECT_EQ(lastLoadStatus(), "Stopped");
    EXPECT_EQ(manager->diagnostics().value().runtimeDirectoryPath, folder.path().string());

    const auto load = core->pending(Operation::load);
    ASSERT_TRUE(load);
    core->finish(*load);
    drain();
    // The stale load is unloaded before its callers hear of it.
    const auto unload = core->pending(Operation::unload);
    ASSERT_TRUE(unload);
    EXPECT_EQ(unload->epoch, load->epoch);
    EXPECT_FALSE(started.isFinished());
    clearRecords();
    core->finish(*unload);
    drain();
    EXPECT_EQ(runtimeErrorOf(started), LlamaRuntimeError::cancelled());
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Runtime work was cancelled."}));
    EXPECT_EQ(states.back().kind(), StateKind::failed);
    EXPECT_EQ(lastLoadStatus(), "Failed");
    EXPECT_EQ(manager->diagnostics().value().lastError, "Runtime work was cancelled.");
    EXPECT_EQ(loadedFilename(), std::nullopt);
    EXPECT_FALSE(manager->cachedRuntime());
}

TEST_F(RuntimeManagerTest, AStopBeforeTheLoadReachesTheCoreEndsTheStartUpQuietly)
{
    createManager();
    // The stop runs right after the start-up task has begun, before its load reaches the core.
    recording.insert(manager->state().publisher().sink([this](const RuntimeBootstrapState& state) {
        if (state.kind() == StateKind::loading) {
            executor.post([this] { manager->stop(); });
        }
    }));
    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    EXPECT_EQ(runtimeErrorOf(started), LlamaRuntimeError::cancelled());
    EXPECT_TRUE(core->jobs().empty());
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
    EXPECT_EQ(lastLoadStatus(), "Stopped");
}

// Whether the stale start-up's unload reaches the core before the newer start-up's load.
class StaleUnloadOrderTest : public RuntimeManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StaleUnloadOrderTest, ANewStartUpAfterAStopSurvivesTheStaleStartUpsUnload)
{
    const bool unloadFirst = GetParam();
    createManager();
    const foundation::Task<PreparedLlamaRuntime> stale = manager->startRuntime();
    drain();
    manager->stop();
    manager->setSelectedModelFilename("beta.gguf");
    const foundation::Task<PreparedLlamaRuntime> newer = manager->startRuntime();
    drain();
    ASSERT_EQ(core->operations(), (std::vector<Operation>{Operation::load, Operation::load}));
    const auto staleLoad = core->jobs()[0];
    const auto newerLoad = core->jobs()[1];

    core->finish(*staleLoad);
    drain();
    const auto staleUnload = core->pending(Operation::unload);
    ASSERT_TRUE(staleUnload);
    EXPECT_EQ(staleUnload->epoch, staleLoad->epoch);
    clearRecords();
    if (unloadFirst) {
        core->finish(*staleUnload);
        drain();
        EXPECT_EQ(runtimeErrorOf(stale), LlamaRuntimeError::cancelled());
        core->finish(*newerLoad);
    } else {
        core->finish(*newerLoad);
        drain();
        core->finish(*staleUnload);
    }
    settle();
    EXPECT_EQ(runtimeErrorOf(stale), LlamaRuntimeError::cancelled());
    EXPECT_EQ(newer.value().resolvedRuntime.modelDisplayName, "beta");
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Loaded beta"}));
    EXPECT_EQ(lastLoadStatus(), "Loaded");
    EXPECT_EQ(manager->diagnostics().value().lastError, std::nullopt);
    EXPECT_EQ(loadedFilename(), "beta.gguf");
}

INSTANTIATE_TEST_SUITE_P(BothOrders, StaleUnloadOrderTest, ::testing::Bool());

enum class Release { engineChange, powerSwitch, modelList, idle, memoryPressure };

struct ReleaseCase {
    Release release;
    std::string text;
};

std::ostream& operator<<(std::ostream& stream, const ReleaseCase& value) { return stream << value.text; }

class ReleaseTest : public RuntimeManagerTest, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    void release(Release kind)
    {
        switch (kind) {
        case Release::engineChange: manager->releaseForNonLocalEngine(); break;
        case Release::powerSwitch: manager->updatePowerModes(false, true); break;
        case Release::modelList:
            remove("alpha.gguf");
            manager->refreshAvailableModels();
            break;
        case Release::idle: executor.advance(600); break;
        case Release::memoryPressure: pressure.send(platform::MemoryPressureLevel::critical); break;
        }
        drain();
    }
};

TEST_P(ReleaseTest, AReleaseUnloadsTheModelLoadedBeforeItAndWritesItsText)
{
    createManager();
    startReady();
    release(GetParam().release);
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::idle());
    EXPECT_FALSE(manager->cachedRuntime());
    ASSERT_TRUE(core->pending(Operation::unload));
    settle();
    EXPECT_EQ(loadedFilename(), std::nullopt);
    EXPECT_EQ(lastLoadStatus(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRelease, ReleaseTest,
    ::testing::Values(ReleaseCase{Release::engineChange, "Released: the selected engine does not use the local model"},
                      ReleaseCase{Release::powerSwitch, "Released to apply Ultra Light runtime settings"},
                      ReleaseCase{Release::modelList, "Released after local model list changed"},
                      ReleaseCase{Release::idle, "Released after idle"},
                      ReleaseCase{Release::memoryPressure, "Released after critical memory pressure"}));

class UnawaitedReleaseTest : public ReleaseTest {};

TEST_P(UnawaitedReleaseTest, AStartUpWhoseLoadReachesTheCoreBeforeTheReleasesUnloadStaysLoaded)
{
    createManager();
    startReady();
    release(GetParam().release);
    // The release's text is there at once; its unload has not run.
    EXPECT_EQ(lastLoadStatus(), GetParam().text);
    const auto releaseUnload = core->pending(Operation::unload);
    ASSERT_TRUE(releaseUnload);

    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    core->finish(Operation::load);
    drain();
    core->finish(*releaseUnload);
    settle();
    const std::string expected = GetParam().release == Release::modelList ? "beta.gguf" : "alpha.gguf";
    EXPECT_EQ(loadedFilename(), expected);
    EXPECT_EQ(started.value().resolvedRuntime.modelFileURL.filename(), expected);
    EXPECT_EQ(manager->state().value().kind(), StateKind::ready);

    core->generatedText = " and more";
    const foundation::Task<std::string> generated =
        manager->generate("Some text", std::nullopt, testOptions(), LlamaRuntimeManaging::PartialTextCallback());
    settle();
    EXPECT_EQ(generated.value(), " and more");
    EXPECT_EQ(loadedFilename(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ReleasesThatDoNotWait, UnawaitedReleaseTest,
    ::testing::Values(ReleaseCase{Release::engineChange, "Released: the selected engine does not use the local model"},
                      ReleaseCase{Release::powerSwitch, "Released to apply Ultra Light runtime settings"},
                      ReleaseCase{Release::modelList, "Released after local model list changed"}));

TEST_F(RuntimeManagerTest, AFailedResolutionPublishesTheLocatorsMessageAndKeepsTheLoadedRuntime)
{
    createManager();
    const PreparedLlamaRuntime prepared = startReady();
    const LlamaRuntimeDiagnostics before = manager->diagnostics().value();
    manager->setSelectedModelFilename("gamma.gguf");
    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    const LlamaRuntimeError error = runtimeErrorOf(started);
    EXPECT_EQ(error, LlamaRuntimeError::unavailable("The local model gamma.gguf was not found."));
    const std::string redacted = DiagnosticRedactor::redact(error.message());
    EXPECT_NE(redacted, error.message());
    EXPECT_EQ(states, (std::vector<RuntimeBootstrapState>{RuntimeBootstrapState::failed(redacted)}));
    EXPECT_EQ(changedDiagnosticFields(diagnostics, before), (std::vector<std::string>{"lastError", "lastLoadStatus"}));
    EXPECT_EQ(manager->diagnostics().value().lastError, redacted);
    EXPECT_EQ(lastLoadStatus(), "Failed");
    EXPECT_EQ(manager->cachedRuntime(), prepared);
    EXPECT_TRUE(core->pending() == nullptr);
}

TEST_F(RuntimeManagerTest, AFailedLoadPublishesItsMessageAndOtherErrorsAreWrapped)
{
    struct Case {
        std::exception_ptr failure;
        LlamaRuntimeError thrown;
    };
    const Case cases[] = {
        {std::make_exception_ptr(LlamaRuntimeError::unavailable("Unable to load alpha with llama.cpp.")),
         LlamaRuntimeError::unavailable("Unable to load alpha with llama.cpp.")},
        {std::make_exception_ptr(std::runtime_error("mmap refused")), LlamaRuntimeError::unavailable("mmap refused")},
    };
    createManager();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.thrown.message());
        const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
        drain();
        clearRecords();
        core->fail(Operation::load, test.failure);
        drain();
        EXPECT_EQ(runtimeErrorOf(started), test.thrown);
        EXPECT_EQ(statesText(), (std::vector<std::string>{test.thrown.message()}));
        EXPECT_EQ(lastLoadStatus(), "Failed");
        EXPECT_EQ(manager->diagnostics().value().lastError, test.thrown.message());
        EXPECT_FALSE(manager->isStartingUp());
        EXPECT_FALSE(manager->cachedRuntime());
    }
}

}  // namespace
}  // namespace quillora::testing
