#include "BigramTestModel.h"

#include <llama.h>

#include <cmath>
#include <numeric>

#include "support/EnglishTestCorpus.h"
#include "support/LoadedLlamaModel.h"

namespace quillora::testing {

TokenBigramCounts countTokenBigrams(const llama_vocab* vocabulary, const std::vector<std::string>& sentences)
{
    std::string text;
    for (const std::string& sentence : sentences) {
        text += (text.empty() ? "" : " ") + sentence;
    }
    const std::vector<int32_t> tokens = tokenizeText(vocabulary, text);
    TokenBigramCounts counts;
    for (size_t index = 1; index < tokens.size(); ++index) {
        ++counts[tokens[index - 1]][tokens[index]];
    }
    return counts;
}

TokenTransitionTable transitionTableOf(const TokenBigramCounts& counts, float baseScore)
{
    TokenTransitionTable table;
    for (const auto& [source, successors] : counts) {
        const int64_t total = std::accumulate(successors.begin(), successors.end(), int64_t{0},
                                              [](int64_t sum, const auto& entry) { return sum + entry.second; });
        std::vector<TokenSuccessor>& listed = table[source];
        for (const auto& [successor, count] : successors) {
            const double share = static_cast<double>(count) / static_cast<double>(total);
            listed.push_back({successor, baseScore + static_cast<float>(std::log(share))});
        }
    }
    return table;
}

TokenTransitionTable learnedTransitionTable(const std::filesystem::path& vocabulary)
{
    const LlamaModelPointer model = loadLlamaModel(vocabulary);
    return transitionTableOf(countTokenBigrams(llama_model_get_vocab(model.get()), englishTestCorpus()));
}

TestModelOptions transitionModelOptions(TokenTransitionTable table)
{
    TestModelOptions options;
    options.embeddingLength = static_cast<int>((table.size() + 63) / 64 * 64);
    options.blockCount = 1;
    options.headCount = 4;
    options.headCountKV = 4;
    options.feedForwardLength = 64;
    options.contextLength = 4096;
    options.transitions = std::move(table);
    return options;
}

const std::filesystem::path& bigramTestModel()
{
    static TemporaryDirectory folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path vocabulary = vocabularyPath("llama-spm");
        const std::filesystem::path model = folder / "english-bigrams.gguf";
        buildTestModel(vocabulary, model, transitionModelOptions(learnedTransitionTable(vocabulary)));
        return model;
    }();
    return path;
}

}  // namespace quillora::testing
