// Keystrokes as the application makes them: a word typed letter by letter, each request with
// another typed prefix and text after the caret, must decode only its new prompt tokens and
// give the logits of a fresh evaluation; the constrained road must find what it found when it
// evaluated the whole prompt in a context of its own, while reusing the cached prompt.

#include "ConstrainedCases.h"
#include "RuntimeCoreTesting.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace quillora::testing {
namespace {

using Positions = std::vector<llama_pos>;

// The positions decoded since `mark`, in every sequence, in order.
Positions decodedPositionsSince(const RecordingLlamaApi& api, size_t mark)
{
    Positions positions;
    for (size_t index = mark; index < api.decodes.size(); ++index) {
        positions.insert(positions.end(), api.decodes[index].positions.begin(), api.decodes[index].positions.end());
    }
    return positions;
}

std::vector<float> lastLogits(llama_context* context, const llama_vocab* vocabulary)
{
    const float* logits = llama_get_logits_ith(context, -1);
    return {logits, logits + llama_vocab_n_tokens(vocabulary)};
}

// The largest difference, relative to the logit where that is above 1 in size.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t index = 0; index < std::min(a.size(), b.size()); ++index) {
        largest = std::max(largest, std::abs(a[index] - b[index]) / std::max(1.0f, std::abs(b[index])));
    }
    return largest;
}

// One keystroke of a field: the prompt, the typed part of the current word and the text after
// the caret (which becomes a fill-in-the-middle context where the model has one).
struct Keystroke {
    std::string before;
    std::string typed;
    std::string after;
};

std::vector<Keystroke> typeWord(const std::string& start, const std::string& word, const std::string& after)
{
    std::vector<Keystroke> keystrokes;
    for (size_t length = 1; length <= word.size(); ++length) {
        keystrokes.push_back({start + word.substr(0, length), word.substr(0, length), after});
    }
    return keystrokes;
}

LlamaGenerationOptions keystrokeOptions(const Keystroke& keystroke, bool fillInMiddle)
{
    LlamaGenerationOptions options = testOptions();
    options.sampling.maxPredictionTokens = 3;
    options.sampling.requiredPrefix = keystroke.typed;
    options.beforeCursorText = keystroke.before;
    options.afterCursorText = keystroke.after;
    if (fillInMiddle) {
        options.sampling.fillInMiddleContext = LlamaFillInMiddleContext{keystroke.before, keystroke.after};
    }
    return options;
}

// Typing changes the typed prefix and the fill-in-the-middle context on every keystroke; the
// cached context serves each of them, decoding only what is new, with the logits of a fresh
// evaluation.
TEST(KeystrokeReuseTest, TypingAWordDecodesOnlyTheNewTokens)
{
    for (const bool fillInMiddle : {false, true}) {
        SCOPED_TRACE(fillInMiddle ? "fill-in-the-middle prompts" : "plain prompts");
        // Single-precision weights throughout: with half-precision ones llama.cpp rounds a
        // token's activations differently in batches of one and of several tokens.
        TemporaryDirectory folder;
        TestModelOptions shape;
        shape.halfPrecisionEmbeddings = false;
        buildTestModel(vocabularyPath(fillInMiddle ? "starcoder" : "llama-spm"), folder / "model.gguf", shape);
        struct {
            std::shared_ptr<RecordingLlamaApi> api = std::make_shared<RecordingLlamaApi>();
        } loaded;
        LlamaRuntimeCore core(loaded.api);
        core.load(resolvedRuntime(folder / "model.gguf"), testConfiguration());
        const std::vector<Keystroke> keystrokes =
            typeWord("Dear Anna,\nthanks for the quick reply. I will send the ", "documents", " by Friday.");
        const std::string preamble = "Continue the writer's text at the caret.\n\n";
        std::optional<std::vector<int32_t>> previousTokens;
        for (const Keystroke& keystroke : keystrokes) {
            SCOPED_TRACE(keystroke.typed);
            const LlamaGenerationOptions options = keystrokeOptions(keystroke, fillInMiddle);
            const std::string prompt = preamble + keystroke.before;
            const int contexts = loaded.api->contextsCreated;
            const size_t mark = loaded.api->decodes.size();
            const LlamaRuntimeCore::PreparedPrompt prepared = core.preparePrompt(prompt, 1, options);
            llama_context* context = core.prepareContext(prepared.request);
            const std::vector<int32_t>& tokens = prepared.request.promptTokens;
            if (previousTokens) {
                const auto shared = static_cast<llama_pos>(std::ranges::mismatch(*previousTokens, tokens).in1 -
                                                           previousTokens->begin());
                const llama_pos keep = std::min(static_cast<llama_pos>(tokens.size()) - 1, shared);
                Positions expected(tokens.size() - static_cast<size_t>(keep));
                std::iota(expected.begin(), expected.end(), keep);
                EXPECT_EQ(decodedPositionsSince(*loaded.api, mark), expected);
                EXPECT_EQ(loaded.api->contextsCreated, contexts);
            }
            const std::vector<float> reused = lastLogits(context, core.vocabulary());
            const LlamaApi::ContextPointer fresh = core.createContext(256, 1, false);
            core.evaluatePrompt(tokens, 0, fresh.get(), 8);
            EXPECT_LE(largestDifference(reused, lastLogits(fresh.get(), core.vocabulary())), 1e-4f);

            // The keystroke's own generation leaves the cache holding the prompt again.
            core.generate(prompt, 1, options, {});
            EXPECT_EQ(core.promptCache()->promptTokens, tokens);
            previousTokens = tokens;
        }
    }
}
// A second constrained keystroke evaluates only its new prompt tokens in the cached context;
// the search decodes beside the prompt, never a prompt position again, and leaves the context
// holding the new prompt.
TEST(KeystrokeReuseTest, ASecondConstrainedKeystrokeReusesTheFirstOnesPrompt)
{
    CoreWithPrivateModel loaded;
    LlamaRuntimeCore& core = loaded.core;
    // Without text after the caret there is no rescoring, whose anchor is a text of its own.
    ConstrainedCase c = constrainedCases()[0];
    core.generate(c.prompt, 1, constrainedOptions(c), {});
    const std::vector<int32_t> first = core.promptCache()->promptTokens;
    const int contexts = loaded.api->contextsCreated;

    c.prompt += " kind";
    const size_t mark = loaded.api->decodes.size();
    core.generate(c.prompt, 1, constrainedOptions(c), {});
    const std::vector<int32_t>& second = core.promptCache()->promptTokens;
    EXPECT_EQ(loaded.api->contextsCreated, contexts);
    const auto shared = static_cast<llama_pos>(std::ranges::mismatch(first, second).in1 - first.begin());
    ASSERT_GT(shared, 0);
    Positions promptPositions;
    for (size_t index = mark; index < loaded.api->decodes.size(); ++index) {
        const RecordingLlamaApi::Decode& decode = loaded.api->decodes[index];
        for (size_t k = 0; k < decode.positions.size(); ++k) {
            if (decode.sequences[k] == LlamaRuntimeCore::promptSequence) {
                promptPositions.push_back(decode.positions[k]);
            } else {
                EXPECT_GE(decode.positions[k], static_cast<llama_pos>(second.size()));
            }
        }
    }
    Positions expected(second.size() - static_cast<size_t>(std::min<llama_pos>(shared, second.size() - 1)));
    std::iota(expected.begin(), expected.end(), std::min<llama_pos>(shared, second.size() - 1));
    EXPECT_EQ(promptPositions, expected);
    EXPECT_FALSE(core.beamDecodeState().anchorSequence);

    // The cached prompt is whole again: the same prompt decodes only its last token.
    const size_t again = loaded.api->decodes.size();
    core.prefill(c.prompt, 1, constrainedOptions(c));
    EXPECT_EQ(decodedPositionsSince(*loaded.api, again), Positions{static_cast<llama_pos>(second.size()) - 1});
}

// The backend belongs to the process: one core's unload leaves it to the others.
TEST(KeystrokeReuseTest, TheBackendLivesWhileAnyCoreHoldsAModel)
{
    const int before = LlamaApi::backendUsers();
    {
        LoadedCore first;
        LoadedCore second;
        EXPECT_EQ(LlamaApi::backendUsers(), before + 2);
        first.core.unload();
        EXPECT_EQ(LlamaApi::backendUsers(), before + 1);
        EXPECT_NO_THROW(second.core.prefill("Still working", std::nullopt, testOptions()));
    }
    EXPECT_EQ(LlamaApi::backendUsers(), before);
}

}  // namespace
}  // namespace quillora::testing
