// What the local suggestion engine costs one keystroke, beside raw llama.cpp doing the same
// model work. A sentence of the English test corpus is typed into a notes field one character
// per keystroke; each keystroke's request comes from the real request factory (so the fields
// of the generation options that change while a word is typed, such as the required prefix,
// change as they do in use) and goes through the engine, the runtime manager and the runtime
// core. Right after it, in the same run, raw llama.cpp does the least work for the same
// keystroke on the same model with the same threads: it decodes the tokens of the core's
// prompt that differ from the tokens it holds (at least the last one) and greedily decodes as
// many tokens as the engine's suggestion has. Printed: each keystroke, then for both p50 and
// p90 per keystroke with the decode calls and tokens evaluated, for the engine the time spent
// inside llama.cpp's decode calls, the machine's load at the start and the end, and the ratio
// engine / raw. Set beside the core-level figures of PromptCacheReuse, it shows what the
// manager and the engine add to a keystroke.
//
// The model has the shape and quantization of the runtime-core benchmark's 0.5-billion-
// parameter model (qwen2 vocabulary, 24 layers, 896 wide, Q4_K_M) with the weights of the
// corpus bigram table, so the engine writes real words and its output checks see them. The
// runtime manager sizes the runtime for this machine; QUILLORA_BENCH_THREADS=n sizes it as for
// a machine of n processors instead: on a busy shared machine the spinning threads of one
// decode wait for each other, which swamps every other cost. QUILLORA_BENCH_KEYSTROKES=n types
// only the first n characters of the sentence.

#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/SuggestionConfiguration.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeCoreJobs.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/LlamaSuggestionEngine.h"
#include "output/LocalGenerationPolicy.h"
#include "platform/InstalledServices.h"
#include "platform/linux/Cld2LanguageRecognizer.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "platform/linux/LinuxHardwareInfo.h"
#include "platform/linux/LinuxPowerState.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "prompting/SuggestionRequestFactory.h"
#include "support/BigramTestModel.h"
#include "support/FocusedFieldFixtures.h"
#include "support/LoadedLlamaModel.h"
#include "support/TestModelBuilder.h"

namespace {

using namespace quillora;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The llama.cpp decode calls of some stretch of work: how many, how many tokens, how long.
struct DecodeTotals {
    double milliseconds = 0;
    int64_t calls = 0;
    int64_t tokens = 0;
};

// The core's llama.cpp calls, with its decodes counted and timed on the core's thread; read
// between keystrokes, once the engine's call has returned.
class TimingApi final : public LlamaApi {
public:
    int32_t decode(llama_context* context, llama_batch batch) override
    {
        const Clock::time_point start = Clock::now();
        const int32_t result = LlamaApi::decode(context, batch);
        totals_.milliseconds += millisecondsSince(start);
        ++totals_.calls;
        totals_.tokens += batch.n_tokens;
        return result;
    }
    DecodeTotals take() { return std::exchange(totals_, {}); }

private:
    DecodeTotals totals_;
};

// Raw llama.cpp: one context of one sequence sized like the core's, the tokens it holds, and
// greedy generation that leaves the held tokens as they were.
class RawLlama {
public:
    RawLlama(const std::filesystem::path& path, const LlamaRuntimeConfiguration& configuration)
        : model_(testing::loadLlamaModel(path, false)), batchSize_(configuration.batchSize)
    {
        llama_context_params parameters = llama_context_default_params();
        parameters.n_ctx = static_cast<uint32_t>(configuration.contextWindowTokens);
        parameters.n_batch = parameters.n_ubatch = static_cast<uint32_t>(configuration.batchSize);
        parameters.n_seq_max = 1;
        parameters.n_threads = parameters.n_threads_batch = configuration.threadCount;
        context_ = llama_init_from_model(model_.get(), parameters);
        if (context_ == nullptr) {
            throw std::runtime_error("raw llama.cpp could not make a context");
        }
    }
    ~RawLlama() { llama_free(context_); }

    const llama_vocab* vocabulary() const { return llama_model_get_vocab(model_.get()); }

    // Makes the context hold `tokens`, decoding those after the shared prefix (at least the
    // last one, for its logits).
    void evaluate(const std::vector<int32_t>& tokens)
    {
        size_t keep = static_cast<size_t>(std::ranges::mismatch(held_, tokens).in1 - held_.begin());
        keep = std::min(keep, tokens.size() - 1);
        llama_memory_seq_rm(llama_get_memory(context_), 0, static_cast<llama_pos>(keep), -1);
        for (size_t start = keep; start < tokens.size(); start += static_cast<size_t>(batchSize_)) {
            const size_t end = std::min(tokens.size(), start + static_cast<size_t>(batchSize_));
            llama_batch batch = llama_batch_init(static_cast<int32_t>(end - start), 0, 1);
            for (size_t index = start; index < end; ++index) {
                const int32_t slot = batch.n_tokens++;
                batch.token[slot] = tokens[index];
                batch.pos[slot] = static_cast<llama_pos>(index);
                batch.n_seq_id[slot] = 1;
                batch.seq_id[slot][0] = 0;
                batch.logits[slot] = index + 1 == tokens.size();
            }
            decode(batch);
            llama_batch_free(batch);
        }
        held_ = tokens;
    }

    // Decodes `count` tokens greedily after the held tokens, then drops them again.
    void generate(size_t count)
    {
        const int32_t vocabularySize = llama_vocab_n_tokens(vocabulary());
        llama_batch batch = llama_batch_init(1, 0, 1);
        for (size_t index = 0; index < count; ++index) {
            const float* logits = llama_get_logits_ith(context_, -1);
            batch.n_tokens = 1;
            batch.token[0] = static_cast<int32_t>(std::max_element(logits, logits + vocabularySize) - logits);
            batch.pos[0] = static_cast<llama_pos>(held_.size() + index);
            batch.n_seq_id[0] = 1;
            batch.seq_id[0][0] = 0;
            batch.logits[0] = 1;
            decode(batch);
        }
        llama_batch_free(batch);
        llama_memory_seq_rm(llama_get_memory(context_), 0, static_cast<llama_pos>(held_.size()), -1);
    }

    DecodeTotals take() { return std::exchange(totals_, {}); }

private:
    void decode(const llama_batch& batch)
    {
        const Clock::time_point start = Clock::now();
        if (llama_decode(context_, batch) != 0) {
            throw std::runtime_error("raw llama.cpp could not decode");
        }
        totals_.milliseconds += millisecondsSince(start);
        ++totals_.calls;
        totals_.tokens += batch.n_tokens;
    }

    testing::LlamaModelPointer model_;
    llama_context* context_ = nullptr;
    int32_t batchSize_;
    std::vector<int32_t> held_;
    DecodeTotals totals_;
};

// The first three fields of /proc/loadavg: the run queue over 1, 5 and 15 minutes.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " on " + std::to_string(std::thread::hardware_concurrency()) +
           " processors";
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One side's figures over the keystrokes.
struct Series {
    std::vector<double> milliseconds;
    std::vector<double> decodeMilliseconds;
    std::vector<double> calls;
    std::vector<double> tokens;

    void add(double keystroke, const DecodeTotals& decodes)
    {
        milliseconds.push_back(keystroke);
        decodeMilliseconds.push_back(decodes.milliseconds);
        calls.push_back(static_cast<double>(decodes.calls));
        tokens.push_back(static_cast<double>(decodes.tokens));
    }
    void print(const char* name, bool withDecodeTime) const
    {
        std::printf("%-14s per keystroke: p50 %8.1f ms  p90 %8.1f ms | decode calls p50 %4.0f p90 %4.0f | tokens "
                    "evaluated p50 %5.0f p90 %5.0f",
                    name, percentile(milliseconds, 0.5), percentile(milliseconds, 0.9), percentile(calls, 0.5),
                    percentile(calls, 0.9), percentile(tokens, 0.5), percentile(tokens, 0.9));
        if (withDecodeTime) {
            std::vector<double> outside;
            for (size_t index = 0; index < milliseconds.size(); ++index) {
                outside.push_back(milliseconds[index] - decodeMilliseconds[index]);
            }
            std::printf(" | inside decode p50 %8.1f ms p90 %8.1f ms | outside decode p50 %6.1f ms p90 %6.1f ms",
                        percentile(decodeMilliseconds, 0.5), percentile(decodeMilliseconds, 0.9),
                        percentile(outside, 0.5), percentile(outside, 0.9));
        }
        std::printf("\n");
    }
};

// The note the sentence is typed into: some 250 tokens of prompt with the instructions.
const std::string fieldText =
    "Hi Anna,\n\nThe meeting went well, and the team liked the plan. The report is almost ready, and I will send "
    "you the notes after the meeting. The budget for the trip is in the shared folder. Could you check the numbers "
    "in the budget? Let me know if you have any questions. We can talk about it at lunch. The kids loved the cake, "
    "and the party was a lot of fun. ";
const std::string typedSentence = "Thank you for your help with the report.";

// The Linux implementations the application runs on; QUILLORA_BENCH_THREADS=n stands in a
// machine of n processors for this one.
platform::InstalledServices composeBenchmark()
{
    platform::InstalledServices services;
    const auto& machine = services.install<platform::HardwareInfo, platform::LinuxHardwareInfo>();
    if (const char* threads = std::getenv("QUILLORA_BENCH_THREADS")) {
        services.install<platform::HardwareInfo, platform::ScriptedHardwareInfo>(platform::ScriptedHardwareInfo::Facts{
            machine.physicalMemory(), std::max(std::atoi(threads), 1), machine.chipFamily()});
    }
    services.install<platform::PowerState, platform::LinuxPowerState>();
    services.install<platform::SpellChecker, platform::HunspellSpellChecker>();
    services.install<platform::LanguageRecognizer, platform::Cld2LanguageRecognizer>();
    return services;
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens, also in a file
    std::printf("Load average at the start: %s\n", loadAverage().c_str());
    std::printf("Building and quantizing the benchmark model...\n");
    testing::TemporaryDirectory folder;
    const std::filesystem::path model =
        testing::buildHalfBillionShapedModel(folder.path(), LLAMA_FTYPE_MOSTLY_Q4_K_M, "english-bigrams-q4_k_m",
                                             testing::learnedTransitionTable(testing::vocabularyPath("qwen2")));

    const platform::InstalledServices services = composeBenchmark();

    // The engine as the application builds it, over a core whose decodes are timed. Virtual
    // time stands still, so the idle release never interrupts the run.
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedMemoryPressureSource pressure;
    const auto api = std::make_shared<TimingApi>();
    const auto jobs = std::make_shared<LlamaRuntimeCoreJobs>(api);
    LlamaRuntimeConfiguration configuration;
    configuration.runtimeDirectoryPath = folder.path().string();
    const std::shared_ptr<LlamaRuntimeManager> manager =
        LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, jobs);
    LlamaSuggestionEngine engine(manager);
    const LlamaRuntimeConfiguration runtime = manager->activeRuntimeConfiguration();
    RawLlama raw(model, runtime);
    std::printf("Model file of %.0f MB; context %d tokens, batches of %d, %d threads (both sides)\n",
                static_cast<double>(std::filesystem::file_size(model)) / 1e6, runtime.contextWindowTokens,
                runtime.batchSize, runtime.threadCount);

    const auto await = [&executor](const auto& task) {
        if (!executor.runUntil([&task] { return task.isFinished(); }, 3600)) {
            throw std::runtime_error("a task did not finish within an hour");
        }
        return task.value();
    };
    const auto request = [&](const std::string& before) {
        return await(SuggestionRequestFactory::buildRequest(testing::fieldContext(before), SuggestionSettingsSnapshot{},
                                                            SuggestionConfiguration{}, std::nullopt, std::nullopt,
                                                            std::nullopt, {}))
            .request;
    };
    // The tokens the core evaluates for the request, asked on the core's own executor.
    const auto promptTokens = [&jobs](const SuggestionRequest& built) {
        const LlamaGenerationOptions options = localGenerationParameters(built, localGenerationPolicy(built));
        std::vector<int32_t> tokens;
        jobs->core()
            .executor()
            .submit([&] { tokens = jobs->core().preparePrompt(built.prompt, 1, options).request.promptTokens; })
            .wait();
        return tokens;
    };

    // The start-up, the profile build and a first full evaluation on both sides.
    std::printf("Starting the runtime and building the model's autocomplete profile...\n");
    {
        const SuggestionRequest first = request(fieldText);
        (void)await(engine.generate(first));
        raw.evaluate(promptTokens(first));
        (void)api->take();
        (void)raw.take();
    }

    Series ours;
    Series theirs;
    size_t longestPrompt = 0;
    size_t keystrokes = typedSentence.size();
    if (const char* count = std::getenv("QUILLORA_BENCH_KEYSTROKES")) {
        keystrokes = std::clamp<size_t>(static_cast<size_t>(std::max(std::atoi(count), 1)), 1, keystrokes);
    }
    for (size_t length = 1; length <= keystrokes; ++length) {
        const SuggestionRequest built = request(fieldText + typedSentence.substr(0, length));
        const std::vector<int32_t> tokens = promptTokens(built);
        longestPrompt = std::max(longestPrompt, tokens.size());

        Clock::time_point start = Clock::now();
        const SuggestionResult result = await(engine.generate(built));
        const double engineMilliseconds = millisecondsSince(start);
        const DecodeTotals engineDecodes = api->take();

        const size_t suggestionTokens = testing::tokenizeText(raw.vocabulary(), result.rawText).size();
        start = Clock::now();
        raw.evaluate(tokens);
        raw.generate(suggestionTokens);
        const double rawMilliseconds = millisecondsSince(start);
        const DecodeTotals rawDecodes = raw.take();

        ours.add(engineMilliseconds, engineDecodes);
        theirs.add(rawMilliseconds, rawDecodes);
        std::printf(
            "keystroke %2zu %-12s engine %8.1f ms (decode %8.1f ms, %3lld calls, %4lld tokens) | raw %8.1f ms "
            "(%3lld calls, %4lld tokens) | \"%s\"%s\n",
            length, ("\"" + typedSentence.substr(length - 1, 1) + "\"").c_str(), engineMilliseconds,
            engineDecodes.milliseconds, static_cast<long long>(engineDecodes.calls),
            static_cast<long long>(engineDecodes.tokens), rawMilliseconds, static_cast<long long>(rawDecodes.calls),
            static_cast<long long>(rawDecodes.tokens), result.text.c_str(),
            result.suppressionReason ? (" suppressed: " + std::string(toRawValue(*result.suppressionReason))).c_str()
                                     : "");
    }

    std::printf("\n%zu keystrokes, prompts of up to %zu tokens\n", keystrokes, longestPrompt);
    ours.print("engine", true);
    theirs.print("raw llama.cpp", false);
    std::printf("Load average at the end: %s\n", loadAverage().c_str());
    std::printf("engine / raw per keystroke: p50 %.2f, p90 %.2f\n",
                percentile(ours.milliseconds, 0.5) / percentile(theirs.milliseconds, 0.5),
                percentile(ours.milliseconds, 0.9) / percentile(theirs.milliseconds, 0.9));
    manager->shutdownAndWait(10);
    return 0;
}
