// The sampler chain, read back through llama.cpp's chain inspection.

#include "RuntimeCoreTesting.h"

#include <cmath>
#include <functional>

namespace quillora::testing {
namespace {

using Names = std::vector<std::string>;

Names samplerNames(llama_sampler* chain)
{
    Names names;
    for (int index = 0; index < llama_sampler_chain_n(chain); ++index) {
        names.emplace_back(llama_sampler_name(llama_sampler_chain_get(chain, index)));
    }
    return names;
}

LlamaGenerationOptions everySampler()
{
    LlamaGenerationOptions options;
    options.sampling.temperature = 0.7;
    options.sampling.topK = 40;
    options.sampling.topP = 0.9;
    options.sampling.minP = 0.05;
    options.sampling.repetitionPenalty = 1.05;
    return options;
}

class SamplerChainTest : public ::testing::Test {
protected:
    LoadedCore loaded{"llama-spm"};
};

TEST_F(SamplerChainTest, HasTheSamplersTheOptionsAskForInOrder)
{
    const auto with = [](const std::function<void(LlamaGenerationOptions&)>& change) {
        LlamaGenerationOptions options = everySampler();
        change(options);
        return options;
    };
    const struct {
        const char* name;
        LlamaGenerationOptions options;
        Names samplers;
        Names created;
    } cases[] = {
        {"every sampler",
         everySampler(),
         {"penalties", "temp", "top-k", "min-p", "top-p", "dist"},
         {"penalties 32000 64 1.05 1 1", "temp 0.7", "top-k 40", "min-p 0.05 1", "top-p 0.9 1", "dist 1369906189"}},
        {"penalty of exactly 1 and a seed",
         with([](auto& o) {
             o.sampling.repetitionPenalty = 1.0;
             o.sampling.seed = 7;
         }),
         {"temp", "top-k", "min-p", "top-p", "dist"},
         {"temp 0.7", "top-k 40", "min-p 0.05 1", "top-p 0.9 1", "dist 7"}},
        {"filters at their neutral values",
         with([](auto& o) {
             o.sampling.topK = 0;
             o.sampling.topP = 1.0;
             o.sampling.minP = 1.0;
         }),
         {"penalties", "temp", "dist"},
         {"penalties 32000 64 1.05 1 1", "temp 0.7", "dist 1369906189"}},
        {"filters switched off",
         with([](auto& o) {
             o.sampling.topP = 0.0;
             o.sampling.minP = 0.0;
             o.sampling.repetitionPenalty = 0.9;
         }),
         {"temp", "top-k", "dist"},
         {"temp 0.7", "top-k 40", "dist 1369906189"}},
        {"temperature 0",
         with([](auto& o) {
             o.sampling.temperature = 0;
             o.sampling.seed = 7;
         }),
         {"penalties", "greedy"},
         {"penalties 32000 64 1.05 1 1", "greedy"}},
        {"negative temperature",
         with([](auto& o) {
             o.sampling.temperature = -1;
             o.sampling.repetitionPenalty = 1;
         }),
         {"greedy"},
         {"greedy"}},
        {"temperature not a number",
         with([](auto& o) {
             o.sampling.temperature = std::nan("");
             o.sampling.repetitionPenalty = 1;
         }),
         {"greedy"},
         {"greedy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loaded.api->samplerInits.clear();
        const LlamaRuntimeCore::SamplerChain chain = loaded.core.makeSamplerChain(c.options, loaded.core.vocabulary());
        ASSERT_TRUE(chain);
        EXPECT_EQ(samplerNames(chain.get()), c.samplers);
        EXPECT_EQ(loaded.api->samplerInits, c.created);
    }
}

TEST_F(SamplerChainTest, ASamplerThatCannotBeCreatedFailsAndFreesTheChain)
{
    const struct {
        const char* sampler;
        const char* message;
    } cases[] = {
        {"chain", "Unable to initialize the llama sampler chain."},
        {"penalties", "Unable to initialize the repetition penalty sampler."},
        {"temp", "Unable to initialize the temperature sampler."},
        {"top-k", "Unable to initialize the top-k sampler."},
        {"min-p", "Unable to initialize the min-p sampler."},
        {"top-p", "Unable to initialize the top-p sampler."},
        {"dist", "Unable to initialize the distribution sampler."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampler);
        loaded.api->failingSampler = c.sampler;
        EXPECT_EQ(runtimeErrorOf([&] { loaded.core.makeSamplerChain(everySampler(), loaded.core.vocabulary()); }),
                  LlamaRuntimeError::generationFailed(c.message));
        EXPECT_EQ(loaded.api->samplersFreed, loaded.api->samplerChainsCreated);
    }

    loaded.api->failingSampler = "greedy";
    LlamaGenerationOptions greedy = everySampler();
    greedy.sampling.temperature = 0;
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.makeSamplerChain(greedy, loaded.core.vocabulary()); }),
              LlamaRuntimeError::generationFailed("Unable to initialize the greedy sampler."));
    EXPECT_EQ(loaded.api->samplersFreed, loaded.api->samplerChainsCreated);
}

TEST_F(SamplerChainTest, SamplesFromTheLastPromptLogits)
{
    loaded.core.prefill("Hello world", std::nullopt, testOptions());
    llama_context* context = loaded.core.promptCache()->context.get();
    LlamaGenerationOptions greedy = everySampler();
    greedy.sampling.temperature = 0;
    greedy.sampling.repetitionPenalty = 1;
    const LlamaRuntimeCore::SamplerChain chain = loaded.core.makeSamplerChain(greedy, loaded.core.vocabulary());

    const float* logits = llama_get_logits_ith(context, -1);
    const int32_t vocabularySize = llama_vocab_n_tokens(loaded.core.vocabulary());
    const auto best = static_cast<int32_t>(std::max_element(logits, logits + vocabularySize) - logits);
    EXPECT_EQ(llama_sampler_sample(chain.get(), context, -1), best);
}

}  // namespace
}  // namespace quillora::testing
