// Time of one prompt build on the main thread, for the largest request the factory makes:
// 12,000 characters before the caret, 4,096 after it and every side text, with the factory's
// budget of 4,096 tokens and with tight budgets that make every fitting pass work.
#include <benchmark/benchmark.h>

#include <string>

#include "prompting/QuilloraPromptBuilder.h"

namespace {

using namespace quillora;

std::string prose(size_t characters)
{
    static const std::string sentence =
        "We moved the design review to Thursday, and the draft still needs a short summary of costs. ";
    std::string text;
    while (text.size() < characters) {
        text += sentence;
    }
    return text.substr(0, characters);
}

QuilloraPromptInputs largestInputs(int64_t maxPromptTokens)
{
    QuilloraPromptInputs inputs;
    inputs.prefixText = prose(12'000);
    inputs.suffixText = prose(4'096);
    inputs.applicationName = "Mail";
    inputs.completionLengthInstruction = "Return only the next 7 to 12 words.";
    inputs.contextMode = SuggestionContextMode::emailReply;
    inputs.detectedLanguageCode = "en";
    inputs.localGenerationHint = "Continue from the caret only.";
    inputs.userName = "Bo";
    inputs.clipboardContext = prose(1'200);
    inputs.personalizationContext = prose(1'200);
    inputs.previousUserInputs = {prose(400), prose(400), prose(400)};
    inputs.writingStyleRules = {"Be brief", "Use the Oxford comma"};
    inputs.applicationProfileContext = prose(600);
    inputs.visualContextSummary = prose(2'000);
    inputs.compatibilityPolicy.customInstructions = "Keep the reply plain.";
    inputs.maxPromptTokens = maxPromptTokens;
    return inputs;
}

void BM_BuildLargestPrompt(benchmark::State& state)
{
    const QuilloraPromptBuilder builder(4096);
    const QuilloraPromptInputs inputs = largestInputs(state.range(0));
    int64_t tokens = 0;
    for (auto _ : state) {
        const auto result = builder.build(inputs);
        tokens = result.tokenCount;
        benchmark::DoNotOptimize(result);
    }
    state.counters["promptTokens"] = static_cast<double>(tokens);
}

}  // namespace

BENCHMARK(BM_BuildLargestPrompt)->Arg(4096)->Arg(512)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
