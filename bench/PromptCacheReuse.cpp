// What the prompt cache saves on one keystroke. A model of the shape of a 0.5-billion-parameter
// model (qwen2 vocabulary, 896 wide, 24 layers, 14 heads of which 2 key-value heads, 4864 wide
// feed-forward; random weights quantized to Q4_K_M by llama.cpp's own quantizer) is built in a
// temporary folder. Each iteration prepares the prompt after one more typed character, once
// reusing the cached prompt as the application does (after the previous keystroke's generation
// decoded its few tokens beside the prompt and removed them again) and once evaluating it
// whole, as the runtime core does without a reuse hint. Both times and their ratio are printed.

#include "local_models/LlamaRuntimeCore.h"
#include "support/RuntimeTestValues.h"
#include "support/TestModelBuilder.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace quillora;
using testing::TemporaryDirectory;

// The text before the caret that the keystroke extends, with the instructions of a prompt.
const std::string promptBeforeKeystroke = [] {
    std::string prompt =
        "You are an autocomplete engine. Continue the user's text from the caret with a short, natural "
        "continuation in the same language and tone. Do not repeat the text after the caret.\n\nText:\n";
    const std::string paragraph =
        "Thanks for sending the draft over yesterday. I read through the proposal twice and I think the "
        "structure works well, although the budget section could use a clearer summary of the costs we "
        "expect in the first quarter. Could we schedule a short call on Thursday to go over the numbers "
        "together? ";
    for (int copy = 0; copy < 3; ++copy) {
        prompt += paragraph;
    }
    return prompt + "Let me know what time suits you be";
}();
const std::string promptAfterKeystroke = promptBeforeKeystroke + "s";

// The runtime of a desktop without Apple Silicon: 2048 tokens, batches of 512 and up to 4
// threads. QUILLORA_BENCH_THREADS sets the thread count instead: on a busy shared machine the
// spinning threads of one decode wait for each other, which hides what the cache saves.
LlamaRuntimeConfiguration configuration()
{
    LlamaRuntimeConfiguration configuration;
    configuration.contextWindowTokens = 2048;
    configuration.batchSize = 512;
    configuration.threadCount = static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (const char* threads = std::getenv("QUILLORA_BENCH_THREADS")) {
        configuration.threadCount = std::max(std::atoi(threads), 1);
    }
    return configuration;
}

// The keystroke with the cache holding the prompt before it.
void keystrokeWithCacheReuse(benchmark::State& state, LlamaRuntimeCore* core)
{
    const LlamaGenerationOptions options = testing::testOptions();
    for (auto _ : state) {
        state.PauseTiming();
        core->prefill(promptBeforeKeystroke, std::nullopt, options);
        core->generate(promptBeforeKeystroke, static_cast<int64_t>(promptBeforeKeystroke.size()), options, {});
        state.ResumeTiming();
        core->prefill(promptAfterKeystroke, static_cast<int64_t>(promptBeforeKeystroke.size()), options);
    }
    state.counters["prompt tokens"] = static_cast<double>(core->promptCache()->promptTokens.size());
}

// The same keystroke evaluated whole.
void keystrokeWithFullEvaluation(benchmark::State& state, LlamaRuntimeCore* core)
{
    const LlamaGenerationOptions options = testing::testOptions();
    for (auto _ : state) {
        core->prefill(promptAfterKeystroke, std::nullopt, options);
    }
    state.counters["prompt tokens"] = static_cast<double>(core->promptCache()->promptTokens.size());
}

// The console output, plus the time per iteration of each benchmark for the ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("Building and quantizing the benchmark model...\n");
    TemporaryDirectory folder;
    const std::filesystem::path model =
        testing::buildHalfBillionShapedModel(folder.path(), LLAMA_FTYPE_MOSTLY_Q4_K_M, "qwen2-shaped-q4_k_m");

    LlamaRuntimeCore core;
    const LlamaRuntimeConfiguration runtime = configuration();
    core.load(testing::resolvedRuntime(model, "qwen2-shaped-q4_k_m"), runtime);
    std::printf("Model file of %.0f MB; context %d tokens, batches of %d, %d threads\n",
                static_cast<double>(std::filesystem::file_size(model)) / 1e6, runtime.contextWindowTokens,
                runtime.batchSize, runtime.threadCount);
    benchmark::RegisterBenchmark("KeystrokeWithCacheReuse", keystrokeWithCacheReuse, &core)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("KeystrokeWithFullEvaluation", keystrokeWithFullEvaluation, &core)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double reuse = reporter.milliseconds["KeystrokeWithCacheReuse"];
    const double full = reporter.milliseconds["KeystrokeWithFullEvaluation"];
    if (reuse > 0 && full > 0) {
        std::printf("One keystroke: %.2f ms with cache reuse, %.2f ms with full evaluation; full / reuse = %.1f\n",
                    reuse, full, full / reuse);
    }
    core.unload();
    benchmark::Shutdown();
    return 0;
}
