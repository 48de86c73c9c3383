// The runtime manager's model selection, profile preparation and the operations the local
// engine and other callers reach it through.

#include "RuntimeManagerTesting.h"

#include "foundation/ProcessInfo.h"

namespace quillora::testing {
namespace {

using Job = ScriptedLlamaRuntimeCore::Job;

LlamaRuntimeManaging::PartialTextCallback noPartials() { return {}; }

// A started generation with its job waiting on the core.
struct WaitingGeneration {
    foundation::Task<std::string> task;
    std::shared_ptr<Job> job;
};

class RuntimeManagerOperationsTest : public RuntimeManagerTest {
protected:
    WaitingGeneration generate(std::string prompt = "Some text")
    {
        foundation::Task<std::string> task = manager->generate(prompt, std::nullopt, testOptions(), noPartials());
        drain();
        auto job = core->pending(Operation::generate);
        EXPECT_TRUE(job);
        return {task, job};
    }
};

TEST_F(RuntimeManagerOperationsTest, SelectionResolvesTheNameAndStartsThatModel)
{
    createManager();
    manager->setSelectedModelFilename("beta.gguf");
    const foundation::Task<void> selected = manager->selectModel("gamma.gguf");
    drain();
    EXPECT_EQ(manager->selectedModelFilename(), "alpha.gguf");
    EXPECT_EQ(manager->startupModelFilename(), "alpha.gguf");
    settle();
    selected.value();
    EXPECT_EQ(loadedFilename(), "alpha.gguf");
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::ready("Loaded alpha"));
}

TEST_F(RuntimeManagerOperationsTest, SelectingTheLoadedModelChangesOnlyTheSelection)
{
    createManager();
    startReady();
    manager->setSelectedModelFilename("beta.gguf");
    const size_t jobCount = core->jobs().size();
    const foundation::Task<void> selected = manager->selectModel("alpha.gguf");
    drain();
    selected.value();
    EXPECT_EQ(manager->selectedModelFilename(), "alpha.gguf");
    EXPECT_EQ(core->jobs().size(), jobCount);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RuntimeManagerOperationsTest, SelectingWithNoInstalledModelThrowsAndRecordsTheRedactedMessage)
{
    remove("alpha.gguf");
    remove("beta.gguf");
    createManager();
    const foundation::Task<void> selected = manager->selectModel("alpha.gguf");
    drain();
    const LlamaRuntimeError error = runtimeErrorOf(selected);
    EXPECT_EQ(error, LlamaRuntimeError::unavailable("The selected model alpha.gguf is unavailable."));
    const std::string redacted = DiagnosticRedactor::redact(error.message());
    EXPECT_NE(redacted, error.message());
    EXPECT_EQ(manager->diagnostics().value().lastError, redacted);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(manager->selectedModelFilename(), std::nullopt);
    EXPECT_TRUE(core->jobs().empty());
}

TEST_F(RuntimeManagerOperationsTest, SelectionNeitherStopsTheRuntimeNorTouchesThePrefillOrTheIdleRelease)
{
    createManager();
    startReady();
    const foundation::Task<bool> prefilled = manager->prefill("Some text", std::nullopt, testOptions());
    drain();
    const auto prefill = core->pending(Operation::prefill);
    ASSERT_TRUE(prefill);
    const foundation::Task<void> selected = manager->selectModel("beta.gguf");
    drain();
    EXPECT_EQ(statesText(), (std::vector<std::string>{"Starting local model runtime.", "Loading beta into memory."}));
    EXPECT_FALSE(prefill->isCancelled());
    EXPECT_TRUE(manager->isPrefilling());
    EXPECT_TRUE(manager->isIdleReleaseArmed());
    settle();
    selected.value();
    EXPECT_TRUE(prefilled.value());
    EXPECT_EQ(loadedFilename(), "beta.gguf");
}

TEST_F(RuntimeManagerOperationsTest, GenerationStartsTheRuntimeAndHandsItsArgumentsOnUnchanged)
{
    createManager();
    std::vector<std::string> partials;
    LlamaGenerationOptions options = testOptions();
    options.requiredPrefix = "wor";
    const foundation::Task<std::string> generated =
        manager->generate("Hello", 12, options, [&partials](const std::string& text) {
            partials.push_back(text);
            return true;
        });
    drain();
    core->finish(Operation::load);
    drain();
    core->finish(Operation::generate);  // the warm-up
    drain();
    const auto job = core->pending(Operation::generate);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->text, "Hello");
    EXPECT_EQ(job->reusablePromptBytes, 12);
    EXPECT_EQ(job->options, options);
    ASSERT_TRUE(job->onPartial);
    EXPECT_TRUE(job->onPartial("world"));
    EXPECT_EQ(partials, (std::vector<std::string>{"world"}));

    clearRecords();
    core->generatedText = "world is";
    core->finish(*job);
    drain();
    EXPECT_EQ(generated.value(), "world is");
    EXPECT_TRUE(manager->isIdleReleaseArmed());
    EXPECT_TRUE(states.empty());
}

TEST_F(RuntimeManagerOperationsTest, GenerationCancelsAPrefillInFlightAndDisarmsTheIdleRelease)
{
    createManager();
    startReady();
    const foundation::Task<bool> prefilled = manager->prefill("Some text", std::nullopt, testOptions());
    drain();
    const WaitingGeneration generation = generate();
    EXPECT_FALSE(prefilled.value());
    EXPECT_FALSE(manager->isPrefilling());
    EXPECT_FALSE(manager->isIdleReleaseArmed());
    core->finish(*generation.job);
    drain();
    generation.task.value();
}

TEST_F(RuntimeManagerOperationsTest, GenerationErrorsAreMappedAndNeverChangeTheState)
{
    const std::string privateMessage = "llama_decode failed for /home/someone/models/private.gguf";
    struct Case {
        std::string name;
        std::function<void(WaitingGeneration&, ScriptedLlamaRuntimeCore&)> end;
        LlamaRuntimeError thrown;
        std::optional<std::string> lastError;
        bool idleReleaseArmed;
    };
    const Case cases[] = {
        {"the caller cancelled", [](WaitingGeneration& waiting, ScriptedLlamaRuntimeCore&) { waiting.task.cancel(); },
         LlamaRuntimeError::cancelled(), std::nullopt, false},
        {"the runtime reported a cancellation",
         [](WaitingGeneration& waiting, ScriptedLlamaRuntimeCore& core) {
             core.fail(*waiting.job, std::make_exception_ptr(LlamaRuntimeError::cancelled()));
         },
         LlamaRuntimeError::cancelled(), std::nullopt, false},
        {"a runtime error",
         [&privateMessage](WaitingGeneration& waiting, ScriptedLlamaRuntimeCore& core) {
             core.fail(*waiting.job, std::make_exception_ptr(LlamaRuntimeError::generationFailed(privateMessage)));
         },
         LlamaRuntimeError::generationFailed(privateMessage), DiagnosticRedactor::redact(privateMessage), true},
        {"another error",
         [](WaitingGeneration& waiting, ScriptedLlamaRuntimeCore& core) {
             core.fail(*waiting.job, std::make_exception_ptr(std::runtime_error("out of memory")));
         },
         LlamaRuntimeError::generationFailed("out of memory"), "out of memory", true},
    };
    createManager();
    startReady();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WaitingGeneration waiting = generate();
        test.end(waiting, *core);
        drain();
        EXPECT_EQ(runtimeErrorOf(waiting.task), test.thrown);
        EXPECT_EQ(manager->diagnostics().value().lastError, test.lastError);
        EXPECT_EQ(manager->isIdleReleaseArmed(), test.idleReleaseArmed);
        EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::ready("Loaded alpha"));
        EXPECT_TRUE(states.empty());
        manager->scheduleIdleRelease();
        clearRecords();
    }
}

TEST_F(RuntimeManagerOperationsTest, AStandaloneGenerationRunsInAFreshContextWithItsOwnOptions)
{
    createManager();
    startReady();
    const foundation::Task<bool> prefilled = manager->prefill("Some text", std::nullopt, testOptions());
    const foundation::Task<std::string> summary = manager->generateStandalone("Summarize this", 80, 0.0);
    drain();
    const auto job = core->pending(Operation::generateInFreshContext);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->text, "Summarize this");
    const LlamaGenerationOptions expected{
        .maxPredictionTokens = 80,
        .temperature = 0.0,
        .topK = 40,
        .topP = 0.95,
        .minP = 0.05,
        .repetitionPenalty = 1.4,
        .noRepeatNGramSize = 0,
        .constrainedDecodingEnabled = false,
        .contextMode = SuggestionContextMode::generalWriting,
        .stopAtArgmaxEOG = true,
        .allowsMultilineOutput = false,
    };
    EXPECT_EQ(job->options, expected);
    EXPECT_TRUE(manager->isPrefilling());
    EXPECT_FALSE(manager->isIdleReleaseArmed());
    core->fail(*job, std::make_exception_ptr(std::runtime_error("context refused")));
    drain();
    EXPECT_EQ(runtimeErrorOf(summary), LlamaRuntimeError::generationFailed("context refused"));
    EXPECT_TRUE(manager->isIdleReleaseArmed());
    settle();
    EXPECT_TRUE(prefilled.value());
}

TEST_F(RuntimeManagerOperationsTest, APrefillNeverStartsTheRuntime)
{
    createManager();
    const foundation::Task<bool> prefilled = manager->prefill("Some text", std::nullopt, testOptions());
    drain();
    EXPECT_FALSE(prefilled.value());
    EXPECT_TRUE(core->jobs().empty());
    EXPECT_TRUE(states.empty());
}

TEST_F(RuntimeManagerOperationsTest, OfTwoOverlappingPrefillsOnlyTheSecondClearsThePrefillTask)
{
    createManager();
    startReady();
    const foundation::Task<bool> first = manager->prefill("Some", std::nullopt, testOptions());
    drain();
    const foundation::Task<bool> second = manager->prefill("Some text", 4, testOptions());
    drain();
    EXPECT_FALSE(first.value());
    EXPECT_TRUE(manager->isPrefilling());
    const auto job = core->pending(Operation::prefill);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->text, "Some text");
    EXPECT_EQ(job->reusablePromptBytes, 4);
    EXPECT_EQ(job->options, testOptions());
    core->finish(*job);
    drain();
    EXPECT_TRUE(second.value());
    EXPECT_FALSE(manager->isPrefilling());
}

TEST_F(RuntimeManagerOperationsTest, CancellingTheSpeculativePrefillEndsIt)
{
    createManager();
    startReady();
    const foundation::Task<bool> prefilled = manager->prefill("Some text", std::nullopt, testOptions());
    drain();
    const foundation::Task<void> cancelled = manager->cancelSpeculativePrefill();
    drain();
    cancelled.value();
    EXPECT_FALSE(prefilled.value());
    EXPECT_FALSE(manager->isPrefilling());
}

TEST_F(RuntimeManagerOperationsTest, AFailedPrefillIsReportedOnlyInADebugRunOutsideTheTestHarness)
{
    const std::map<std::string, std::string> harness{{"XCTestConfigurationFilePath", "/tmp/x"}};
    struct Case {
        std::string name;
        foundation::ProcessInfo process;
        std::exception_ptr failure;
        std::string output;
    };
    const Case cases[] = {
        {"runtime error",
         {{}, {"quillora", "-quillora-debug"}},
         std::make_exception_ptr(LlamaRuntimeError::generationFailed("llama_decode failed")),
         "[Llama cache] Prefill skipped: llama_decode failed\n"},
        {"other error",
         {{}, {"quillora", "-quillora-debug"}},
         std::make_exception_ptr(std::runtime_error("boom")),
         "[Llama cache] Prefill skipped: boom\n"},
        {"cancellation",
         {{}, {"quillora", "-quillora-debug"}},
         std::make_exception_ptr(LlamaRuntimeError::cancelled()),
         ""},
        {"under the test harness",
         {harness, {"quillora", "-quillora-debug"}},
         std::make_exception_ptr(std::runtime_error("boom")),
         ""},
        {"without debugging", {{}, {"quillora"}}, std::make_exception_ptr(std::runtime_error("boom")), ""},
    };
    createManager();
    startReady();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const foundation::ProcessInfo::Override process(test.process);
        const foundation::Task<bool> prefilled = manager->prefill("Some text", std::nullopt, testOptions());
        drain();
        ::testing::internal::CaptureStdout();
        core->fail(Operation::prefill, test.failure);
        drain();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), test.output);
        EXPECT_FALSE(prefilled.value());
    }
}

TEST_F(RuntimeManagerOperationsTest, TokenCountAsksTheCoreOnlyWhileAModelIsLoaded)
{
    createManager();
    const foundation::Task<std::optional<int64_t>> withNothingLoaded = manager->tokenCount("one two three");
    drain();
    EXPECT_EQ(withNothingLoaded.value(), std::nullopt);
    const foundation::Task<PreparedLlamaRuntime> started = manager->startRuntime();
    drain();
    const foundation::Task<std::optional<int64_t>> duringStartUp = manager->tokenCount("one two three");
    drain();
    EXPECT_EQ(duringStartUp.value(), std::nullopt);
    EXPECT_EQ(core->operations(), (std::vector<Operation>{Operation::load}));

    settle();
    core->tokenCountAnswer = 3;
    const foundation::Task<std::optional<int64_t>> loaded = manager->tokenCount("one two three");
    drain();
    const auto job = core->pending(Operation::tokenCount);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->text, "one two three");
    core->finish(*job);
    drain();
    EXPECT_EQ(loaded.value(), 3);
}

// A text counted once answers at once while its model stays loaded, also while a generation
// holds the core, which a request built meanwhile would otherwise wait for; another load of a
// model counts anew.
TEST_F(RuntimeManagerOperationsTest, ATextCountedOnceIsNotAskedOfTheCoreAgainWhileItsModelStays)
{
    createManager();
    startReady();
    core->tokenCountAnswer = 3;
    const foundation::Task<std::optional<int64_t>> first = manager->tokenCount("one two three");
    settle();
    EXPECT_EQ(first.value(), 3);

    const WaitingGeneration busy = generate();
    const foundation::Task<std::optional<int64_t>> again = manager->tokenCount("one two three");
    drain();
    ASSERT_TRUE(again.isFinished());
    EXPECT_EQ(again.value(), 3);
    EXPECT_FALSE(core->pending(Operation::tokenCount));
    core->tokenCountAnswer = 2;
    const foundation::Task<std::optional<int64_t>> other = manager->tokenCount("four five");
    drain();
    EXPECT_FALSE(other.isFinished()) << "a new text is counted by the model";
    core->finish(Operation::tokenCount);
    core->finish(*busy.job);
    drain();
    EXPECT_EQ(other.value(), 2);

    const foundation::Task<void> selected = manager->selectModel("beta.gguf");
    settle();
    selected.value();
    core->tokenCountAnswer = 4;
    const foundation::Task<std::optional<int64_t>> underAnotherModel = manager->tokenCount("one two three");
    drain();
    EXPECT_FALSE(underAnotherModel.isFinished());
    settle();
    EXPECT_EQ(underAnotherModel.value(), 4);
}

TEST_F(RuntimeManagerOperationsTest, DiscardingThePromptCacheNeverStartsTheRuntime)
{
    createManager();
    const foundation::Task<void> discarded = manager->discardPromptCache();
    settle();
    discarded.value();
    EXPECT_EQ(core->operations(), (std::vector<Operation>{Operation::clearPromptCache}));
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RuntimeManagerOperationsTest, TheBranchSummariesAreTakenInOneCoreJobAndOnlyOnce)
{
    createManager();
    startReady();
    const std::vector<LlamaRuntimeManaging::BranchSummary> summaries{{"world", -1.5, 0, 2}, {"word", -2.5, 1, 1}};
    core->branchSummaries = summaries;
    const size_t jobCount = core->jobs().size();
    const foundation::Task<std::vector<LlamaRuntimeManaging::BranchSummary>> first =
        manager->takeConstrainedBranchSummaries();
    settle();
    const foundation::Task<std::vector<LlamaRuntimeManaging::BranchSummary>> second =
        manager->takeConstrainedBranchSummaries();
    settle();
    EXPECT_EQ(first.value(), summaries);
    EXPECT_TRUE(second.value().empty());
    EXPECT_EQ(core->jobs().size(), jobCount + 2);
    EXPECT_EQ(core->jobs().back()->operation, Operation::takeConstrainedBranchSummaries);
}

TEST_F(RuntimeManagerOperationsTest, ProfilePreparationStartsTheSelectedModelAndBindsItsProfile)
{
    createManager();
    const foundation::Task<void> prepared = manager->prepareAutocompleteProfile();
    settle();
    prepared.value();
    EXPECT_EQ(core->operations(),
              (std::vector<Operation>{Operation::load, Operation::generate, Operation::bindLoadedModelProfile}));
    EXPECT_EQ(lastLoadStatus(), "Autocomplete profile is ready for the selected model.");
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::ready("Loaded alpha"));
}

TEST_F(RuntimeManagerOperationsTest, ProfilePreparationDoesNothingWithoutASelection)
{
    createManager();
    manager->setSelectedModelFilename(std::nullopt);
    const foundation::Task<void> prepared = manager->prepareAutocompleteProfile();
    settle();
    prepared.value();
    EXPECT_TRUE(core->jobs().empty());
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RuntimeManagerOperationsTest, ProfileFailuresAreRecordedAndTheRuntimeStaysReady)
{
    const LlamaRuntimeError failures[] = {
        LlamaRuntimeError::unavailable("No local model is loaded for profile generation."),
        LlamaRuntimeError::generationFailed("Unable to access the model vocabulary."),
    };
    createManager();
    startReady();
    for (const LlamaRuntimeError& failure : failures) {
        SCOPED_TRACE(failure.message());
        const foundation::Task<void> prepared = manager->prepareAutocompleteProfile();
        drain();
        core->fail(Operation::bindLoadedModelProfile, std::make_exception_ptr(failure));
        drain();
        prepared.value();
        EXPECT_EQ(manager->diagnostics().value().lastError, failure.message());
        EXPECT_EQ(lastLoadStatus(), "Loaded");
        EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::ready("Loaded alpha"));
    }
}

TEST_F(RuntimeManagerOperationsTest, AProfilePreparationWhoseStartUpFailsRecordsTheErrorWithoutThrowing)
{
    createManager();
    const foundation::Task<void> prepared = manager->prepareAutocompleteProfile();
    drain();
    core->fail(Operation::load, std::make_exception_ptr(LlamaRuntimeError::unavailable("Unable to load alpha.")));
    drain();
    prepared.value();
    EXPECT_EQ(manager->diagnostics().value().lastError, "Unable to load alpha.");
    EXPECT_EQ(manager->state().value(), RuntimeBootstrapState::failed("Unable to load alpha."));
    EXPECT_EQ(core->operations(), (std::vector<Operation>{Operation::load}));
}

}  // namespace
}  // namespace quillora::testing
