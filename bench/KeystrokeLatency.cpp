// What one keystroke costs the local model, typed the way a user types: a sentence is typed
// into a field character by character, and each keystroke goes through the request factory,
// the local generation policy and the runtime core, on the plain road and on the constrained
// road, as the application makes them. Beside it, in the same run and interleaved keystroke by
// keystroke, raw llama.cpp does the least work for the same keystroke on the same model: it
// decodes only the prompt tokens that changed and generates as many tokens as the plain road
// did, greedily. Printed: per-keystroke p50 and p95 of prompt re-evaluation and of generation,
// a full evaluation of the prompt by both, the ratios, and the memory each road holds.
//
// The model has the shape of a 0.5-billion-parameter model (qwen2 vocabulary, 24 layers, 896
// wide, 14 heads of which 2 key-value heads, 4864 wide feed-forward) with random weights
// quantized to Q8_0 by llama.cpp's own quantizer. QUILLORA_BENCH_THREADS sets the threads
// (default 4; on a busy shared machine the spinning threads of one decode wait for each other,
// so fewer threads measure the work better there) and QUILLORA_BENCH_KEYSTROKES how many
// characters of the sentence are typed.

#include <llama.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/SuggestionConfiguration.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaRuntimeCore.h"
#include "output/LocalGenerationPolicy.h"
#include "platform/InstalledServices.h"
#include "platform/linux/Cld2LanguageRecognizer.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "platform/linux/LinuxHardwareInfo.h"
#include "platform/linux/LinuxPowerState.h"
#include "prompting/SuggestionRequestFactory.h"
#include "support/RuntimeTestValues.h"
#include "support/TestModelBuilder.h"

namespace {

using namespace quillora;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's resident memory now, from /proc/self/statm (its second field, in pages).
double residentMebibytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Times the core's decodes: the end of the last decode that evaluated prompt positions.
class TimingApi : public LlamaApi {
public:
    int32_t decode(llama_context* context, llama_batch batch) override
    {
        const int32_t result = LlamaApi::decode(context, batch);
        bool prompt = batch.n_tokens > 0;
        for (int32_t index = 0; index < batch.n_tokens; ++index) {
            prompt = prompt && batch.seq_id[index][0] == 0 && batch.pos[index] < promptLength;
        }
        if (prompt) {
            lastPromptDecodeEnd = Clock::now();
        } else if (batch.n_tokens == 1 && batch.seq_id[0][0] == 0) {
            ++generatedTokens;
        }
        return result;
    }

    llama_pos promptLength = 0;
    Clock::time_point lastPromptDecodeEnd;
    int generatedTokens = 0;
};

// Raw llama.cpp: one context of one sequence, the tokens it holds, greedy generation.
class RawLlama {
public:
    RawLlama(const std::filesystem::path& path, const LlamaRuntimeConfiguration& configuration)
    {
        llama_model_params modelParameters = llama_model_default_params();
        modelParameters.n_gpu_layers = 0;
        model_ = llama_model_load_from_file(path.c_str(), modelParameters);
        llama_context_params parameters = llama_context_default_params();
        parameters.n_ctx = static_cast<uint32_t>(configuration.contextWindowTokens);
        parameters.n_batch = parameters.n_ubatch = static_cast<uint32_t>(configuration.batchSize);
        parameters.n_seq_max = 1;
        parameters.n_threads = parameters.n_threads_batch = configuration.threadCount;
        context_ = llama_init_from_model(model_, parameters);
        batchSize_ = configuration.batchSize;
        if (model_ == nullptr || context_ == nullptr) {
            throw std::runtime_error("raw llama.cpp could not load the model");
        }
    }
    ~RawLlama()
    {
        llama_free(context_);
        llama_model_free(model_);
    }

    // Decodes what differs from the tokens held (at least the last token); milliseconds.
    double evaluate(const std::vector<int32_t>& tokens, bool full)
    {
        const Clock::time_point start = Clock::now();
        size_t keep = 0;
        if (full) {
            llama_memory_clear(llama_get_memory(context_), false);
        } else {
            keep = static_cast<size_t>(std::ranges::mismatch(held_, tokens).in1 - held_.begin());
            keep = std::min(keep, tokens.size() - 1);
            llama_memory_seq_rm(llama_get_memory(context_), 0, static_cast<llama_pos>(keep), -1);
        }
        decode(tokens, keep);
        held_ = tokens;
        return millisecondsSince(start);
    }

    // Generates `count` tokens greedily after the held tokens, then removes them; milliseconds.
    double generate(int count)
    {
        const Clock::time_point start = Clock::now();
        const llama_vocab* vocabulary = llama_model_get_vocab(model_);
        const int32_t vocabularySize = llama_vocab_n_tokens(vocabulary);
        auto position = static_cast<llama_pos>(held_.size());
        for (int index = 0; index < count; ++index) {
            const float* logits = llama_get_logits_ith(context_, -1);
            const auto token = static_cast<int32_t>(std::max_element(logits, logits + vocabularySize) - logits);
            llama_batch one = llama_batch_init(1, 0, 1);
            one.n_tokens = 1;
            one.token[0] = token;
            one.pos[0] = position++;
            one.n_seq_id[0] = 1;
            one.seq_id[0][0] = 0;
            one.logits[0] = 1;
            llama_decode(context_, one);
            llama_batch_free(one);
        }
        llama_memory_seq_rm(llama_get_memory(context_), 0, static_cast<llama_pos>(held_.size()), -1);
        return millisecondsSince(start);
    }

private:
    void decode(const std::vector<int32_t>& tokens, size_t from)
    {
        llama_batch batch = llama_batch_init(batchSize_, 0, 1);
        for (size_t start = from; start < tokens.size(); start += static_cast<size_t>(batchSize_)) {
            const size_t end = std::min(tokens.size(), start + static_cast<size_t>(batchSize_));
            batch.n_tokens = 0;
            for (size_t index = start; index < end; ++index) {
                const int32_t slot = batch.n_tokens++;
                batch.token[slot] = tokens[index];
                batch.pos[slot] = static_cast<llama_pos>(index);
                batch.n_seq_id[slot] = 1;
                batch.seq_id[slot][0] = 0;
                batch.logits[slot] = index + 1 == tokens.size();
            }
            llama_decode(context_, batch);
        }
        llama_batch_free(batch);
    }

    llama_model* model_ = nullptr;
    llama_context* context_ = nullptr;
    int32_t batchSize_ = 512;
    std::vector<int32_t> held_;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void printRow(const char* name, const std::vector<double>& values)
{
    std::printf("  %-44s p50 %8.2f ms   p95 %8.2f ms   (%zu keystrokes)\n", name, percentile(values, 0.5),
                percentile(values, 0.95), values.size());
}

// The field before the sentence is typed: about 400 tokens of prompt with the instructions.
const std::string fieldText =
    "Hi Maria,\n\nThanks for sending the draft over yesterday. I read through the proposal twice and I think the "
    "structure works well, although the budget section could use a clearer summary of the costs we expect in the "
    "first quarter. The timeline looks realistic to me, but the vendor review should start a week earlier so that "
    "legal has enough room. I also left a few comments on the staffing plan: we will need one more engineer for "
    "the migration, and the support team asked to be involved before the launch date is announced. ";
const std::string typedSentence = "Could you send me the final numbers by Friday";

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens, also in a file
    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    // The request factory and the output checks reach the Linux implementations the
    // application runs on.
    platform::InstalledServices services;
    services.install<platform::HardwareInfo, platform::LinuxHardwareInfo>();
    services.install<platform::PowerState, platform::LinuxPowerState>();
    services.install<platform::SpellChecker, platform::HunspellSpellChecker>();
    services.install<platform::LanguageRecognizer, platform::Cld2LanguageRecognizer>();
    std::printf("Building and quantizing the benchmark model...\n");
    testing::TemporaryDirectory folder;
    const std::filesystem::path model =
        testing::buildHalfBillionShapedModel(folder.path(), LLAMA_FTYPE_MOSTLY_Q8_0, "qwen2-shaped-q8_0");

    LlamaRuntimeConfiguration configuration;
    configuration.contextWindowTokens = 2048;
    configuration.batchSize = 512;
    configuration.threadCount = 4;
    if (const char* threads = std::getenv("QUILLORA_BENCH_THREADS")) {
        configuration.threadCount = std::max(std::atoi(threads), 1);
    }
    // Each road has a core and a cache of its own, as a user of either would.
    struct Road {
        std::shared_ptr<TimingApi> api = std::make_shared<TimingApi>();
        LlamaRuntimeCore core{api};
        std::string previousPrompt;
    };
    Road plainRoad;
    Road constrainedRoad;
    for (Road* road : {&plainRoad, &constrainedRoad}) {
        road->core.load(testing::resolvedRuntime(model, "qwen2-shaped-q8_0"), configuration);
    }
    LlamaRuntimeCore& core = plainRoad.core;
    RawLlama raw(model, configuration);
    std::printf("Model file of %.0f MB; context %d tokens, batches of %d, %d threads\n",
                static_cast<double>(std::filesystem::file_size(model)) / 1e6, configuration.contextWindowTokens,
                configuration.batchSize, configuration.threadCount);

    foundation::VirtualTimeExecutor executor;
    const SuggestionSettingsSnapshot settings;
    const SuggestionConfiguration suggestionConfiguration;
    const auto request = [&](const std::string& before) {
        FocusedInputContext context;
        context.applicationName = "Mail";
        context.bundleIdentifier = "com.apple.mail";
        context.elementIdentifier = "com.apple.mail-1-1";
        context.role = "AXTextArea";
        context.precedingText = before;
        auto task = SuggestionRequestFactory::buildRequest(context, settings, suggestionConfiguration, std::nullopt,
                                                           std::nullopt, std::nullopt, {});
        executor.runAll();
        return task.value().request;
    };
    const auto options = [](const SuggestionRequest& request, bool constrained) {
        LlamaGenerationOptions result;
        result.sampling.maxPredictionTokens = request.maxPredictionTokens;
        result.sampling.temperature = request.temperature;
        result.sampling.topK = request.topK;
        result.sampling.topP = request.topP;
        result.sampling.minP = request.minP;
        result.sampling.repetitionPenalty = request.repetitionPenalty;
        result.sampling.seed = request.randomSeed;
        result.sampling.requiredPrefix = localGenerationPolicy(request).requiredPrefix;
        result.sampling.noRepeatNGramSize = 3;
        result.sampling.constrainedDecodingEnabled = constrained;
        result.sampling.contextMode = request.contextMode;
        result.beforeCursorText = request.promptPrefixText;
        result.afterCursorText = request.promptSuffixText;
        result.allowsMultilineOutput = request.allowsMultilineSuggestion;
        return result;
    };

    // One keystroke of a road: the re-evaluation and generation times of the core.
    struct Timing {
        double reevaluation;
        double generation;
        int tokens;
    };
    const auto keystroke = [&](const SuggestionRequest& built, bool constrained) {
        Road& road = constrained ? constrainedRoad : plainRoad;
        const std::shared_ptr<TimingApi>& api = road.api;
        const LlamaGenerationOptions generationOptions = options(built, constrained);
        const auto prepared = road.core.preparePrompt(built.prompt, 1, generationOptions);
        api->promptLength = static_cast<llama_pos>(prepared.request.promptTokens.size());
        api->generatedTokens = 0;
        const int64_t shared = static_cast<int64_t>(std::ranges::mismatch(road.previousPrompt, built.prompt).in1 -
                                                    road.previousPrompt.begin());
        const Clock::time_point start = Clock::now();
        api->lastPromptDecodeEnd = start;
        road.core.generate(built.prompt, shared > 0 ? std::optional<int64_t>(shared) : std::nullopt, generationOptions,
                           {});
        const double total = millisecondsSince(start);
        const double reevaluation = std::chrono::duration<double, std::milli>(api->lastPromptDecodeEnd - start).count();
        road.previousPrompt = built.prompt;
        road.core.takeConstrainedBranchSummaries();
        return Timing{reevaluation, total - reevaluation, api->generatedTokens};
    };

    std::vector<double> extendingPlainEvaluation, extendingConstrainedEvaluation, extendingRawEvaluation;
    std::vector<int32_t> previousTokens;
    std::string previousPromptText;
    std::vector<double> plainEvaluation, plainGeneration, rawEvaluation, rawGeneration, constrainedTotal, plainTotal,
        rawTotal, constrainedEvaluation, constrainedSearch;
    // Warm the caches and the kept contexts of both roads once. Each road makes its context (and
    // loads whatever else it uses, such as the word checker's dictionaries) on its first
    // keystroke, so the growth of the resident memory across it is what the road holds; the
    // constrained road's extra memory is the difference.
    double plainMemory = 0;
    double constrainedMemory = 0;
    {
        const SuggestionRequest first = request(fieldText);
        const double beforeRoads = residentMebibytes();
        keystroke(first, true);
        const double afterConstrained = residentMebibytes();
        keystroke(first, false);
        constrainedMemory = afterConstrained - beforeRoads;
        plainMemory = residentMebibytes() - afterConstrained;
        previousTokens = core.preparePrompt(first.prompt, 1, options(first, false)).request.promptTokens;
        previousPromptText = first.prompt;
        raw.evaluate(previousTokens, true);
    }
    size_t keystrokes = typedSentence.size();
    if (const char* count = std::getenv("QUILLORA_BENCH_KEYSTROKES")) {
        keystrokes = std::clamp<size_t>(static_cast<size_t>(std::max(std::atoi(count), 1)), 1, keystrokes);
    }
    for (size_t length = 1; length <= keystrokes; ++length) {
        const SuggestionRequest built = request(fieldText + typedSentence.substr(0, length));
        const std::vector<int32_t> tokens =
            core.preparePrompt(built.prompt, 1, options(built, false)).request.promptTokens;
        // A B A B: the plain road, raw llama.cpp, the constrained road (each on its own cache).
        const Timing plain = keystroke(built, false);
        const double rawEval = raw.evaluate(tokens, false);
        const double rawGen = raw.generate(plain.tokens);
        const Timing constrained = keystroke(built, true);
        // A keystroke extends the prompt when all but its last few tokens are the previous ones.
        const auto shared =
            static_cast<size_t>(std::ranges::mismatch(previousTokens, tokens).in1 - previousTokens.begin());
        const bool extends = tokens.size() - shared <= 8;
        if (!extends) {
            const auto at = static_cast<size_t>(std::ranges::mismatch(previousPromptText, built.prompt).in1 -
                                                previousPromptText.begin());
            std::printf("keystroke %2zu changes the prompt at character %zu of %zu: \"%s\"\n", length, at,
                        built.prompt.size(), built.prompt.substr(at > 20 ? at - 20 : 0, 60).c_str());
        }
        previousTokens = tokens;
        previousPromptText = built.prompt;
        if (extends) {
            extendingPlainEvaluation.push_back(plain.reevaluation);
            extendingConstrainedEvaluation.push_back(constrained.reevaluation);
            extendingRawEvaluation.push_back(rawEval);
        }
        plainEvaluation.push_back(plain.reevaluation);
        plainGeneration.push_back(plain.generation);
        plainTotal.push_back(plain.reevaluation + plain.generation);
        rawEvaluation.push_back(rawEval);
        rawGeneration.push_back(rawGen);
        rawTotal.push_back(rawEval + rawGen);
        constrainedEvaluation.push_back(constrained.reevaluation);
        constrainedSearch.push_back(constrained.generation);
        constrainedTotal.push_back(constrained.reevaluation + constrained.generation);
        std::printf("keystroke %2zu: plain %7.1f + %7.1f ms, raw %7.1f + %7.1f ms, constrained %7.1f + %7.1f ms\n",
                    length, plain.reevaluation, plain.generation, rawEval, rawGen, constrained.reevaluation,
                    constrained.generation);
    }

    // Full evaluations of the whole prompt, interleaved: ours refills the kept context.
    std::vector<double> fullOurs, fullRaw;
    const SuggestionRequest last = request(fieldText + typedSentence.substr(0, keystrokes));
    const LlamaGenerationOptions lastOptions = options(last, false);
    const std::vector<int32_t> lastTokens = core.preparePrompt(last.prompt, 1, lastOptions).request.promptTokens;
    for (int round = 0; round < 7; ++round) {
        const Clock::time_point start = Clock::now();
        core.prefill(last.prompt, std::nullopt, lastOptions);
        fullOurs.push_back(millisecondsSince(start));
        fullRaw.push_back(raw.evaluate(lastTokens, true));
    }

    std::printf("\nPrompt of %zu tokens; %zu keystrokes; generation of up to %lld tokens\n", lastTokens.size(),
                keystrokes, static_cast<long long>(last.maxPredictionTokens));
    printRow("plain road: prompt re-evaluation", plainEvaluation);
    printRow("raw llama.cpp: decode of the new tokens", rawEvaluation);
    printRow("plain road: generation", plainGeneration);
    printRow("raw llama.cpp: greedy generation, same tokens", rawGeneration);
    printRow("plain road: keystroke", plainTotal);
    printRow("raw llama.cpp: keystroke", rawTotal);
    printRow("constrained road: prompt re-evaluation", constrainedEvaluation);
    printRow("constrained road: search", constrainedSearch);
    printRow("constrained road: keystroke", constrainedTotal);
    printRow("full evaluation: ours (kept context refilled)", fullOurs);
    printRow("full evaluation: raw llama.cpp", fullRaw);
    const double fullMedian = percentile(fullOurs, 0.5);
    std::printf("\nplain / raw per keystroke: p50 %.3f, p95 %.3f; full evaluation ours / raw: p50 %.3f\n",
                percentile(plainTotal, 0.5) / percentile(rawTotal, 0.5),
                percentile(plainTotal, 0.95) / percentile(rawTotal, 0.95), fullMedian / percentile(fullRaw, 0.5));
    std::printf("constrained / plain per keystroke: p50 %.3f, p95 %.3f\n",
                percentile(constrainedTotal, 0.5) / percentile(plainTotal, 0.5),
                percentile(constrainedTotal, 0.95) / percentile(plainTotal, 0.95));
    const auto largest = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    std::printf("re-evaluation / full evaluation over the %zu keystrokes that extend the prompt: largest %.3f "
                "(plain), %.3f (constrained); median %.3f (plain)\n",
                extendingPlainEvaluation.size(), largest(extendingPlainEvaluation) / fullMedian,
                largest(extendingConstrainedEvaluation) / fullMedian,
                percentile(extendingPlainEvaluation, 0.5) / fullMedian);
    // The share has a floor that no cache can lower: decoding even one token reads every weight
    // once. Raw llama.cpp's share over the same keystrokes shows where that floor is.
    std::printf("raw llama.cpp's own share over the same keystrokes: largest %.3f, median %.3f\n",
                largest(extendingRawEvaluation) / percentile(fullRaw, 0.5),
                percentile(extendingRawEvaluation, 0.5) / percentile(fullRaw, 0.5));
    std::printf("resident memory of a road's first keystroke: plain %.1f MiB, constrained %.1f MiB "
                "(extra %.1f MiB)\n",
                plainMemory, constrainedMemory, constrainedMemory - plainMemory);
    plainRoad.core.unload();
    constrainedRoad.core.unload();
    return 0;
}
