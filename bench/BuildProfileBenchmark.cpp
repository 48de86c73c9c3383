// Build time of the autocomplete profile for the largest tokenizer that comes with llama.cpp
// (gemma-4, 262,144 tokens), read through llama.cpp: once in memory (a dry run) and once
// written to a file and mapped back, as the runtime builds a missing profile beside a model.
#include <benchmark/benchmark.h>

#include <optional>

#include "local_models/LlamaVocabIntrospector.h"
#include "profile/BuildProfile.h"
#include "support/LoadedLlamaModel.h"
#include "support/TestModelBuilder.h"

namespace {

using namespace quillora;

void buildProfile(benchmark::State& state, bool toFile)
{
    const auto model = testing::loadLlamaModel(testing::vocabularyPath("gemma-4"));
    const LlamaVocabIntrospector vocabulary(model.get());
    testing::TemporaryDirectory folder;
    const std::optional<std::filesystem::path> url = toFile ? std::optional(folder / "gemma-4.quillora-acpf.bin")
                                                            : std::nullopt;
    ConsoleReporter quiet(true);
    BuildSummary summary;
    for (auto _ : state) {
        summary = BuildProfile::build(vocabulary, "gemma-v262144", url, quiet, foundation::WallTime::systemNow(),
                                      "bench-host");
        benchmark::DoNotOptimize(summary);
    }
    state.counters["tokens"] = static_cast<double>(summary.vocabSize);
    state.counters["fileBytes"] = static_cast<double>(summary.fileSize);
    state.counters["tokensPerSecond"] =
        benchmark::Counter(static_cast<double>(summary.vocabSize), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BuildProfileInMemory(benchmark::State& state) { buildProfile(state, false); }
void BM_BuildProfileToFile(benchmark::State& state) { buildProfile(state, true); }

}  // namespace

BENCHMARK(BM_BuildProfileInMemory)->Unit(benchmark::kMillisecond)->MinTime(10.0)->UseRealTime();
BENCHMARK(BM_BuildProfileToFile)->Unit(benchmark::kMillisecond)->MinTime(10.0)->UseRealTime();

BENCHMARK_MAIN();
