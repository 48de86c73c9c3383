// Keystrokes as the application makes them: a word typed letter by letter, each request with
// another typed prefix and text after the caret, must decode only its new prompt tokens and
// give the logits of a fresh evaluation; the constrained road must find what it found when it
// evaluated the whole prompt in a context of its own, while reusing the cached prompt.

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
    options.maxPredictionTokens = 3;
    options.requiredPrefix = keystroke.typed;
    options.beforeCursorText = keystroke.before;
    options.afterCursorText = keystroke.after;
    if (fillInMiddle) {
        options.fillInMiddleContext = LlamaFillInMiddleContext{keystroke.before, keystroke.after};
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

// What the constrained road found for a fixed set of requests when it evaluated the whole
// prompt in a multi-sequence context of its own, created and freed by every generation.
struct ConstrainedCase {
    const char* name;
    const char* tokenizer;
    std::string prompt;
    std::optional<std::string> typed;
    std::string after;
    bool fillInMiddle;
    SuggestionContextMode mode;
    int64_t topK;
    double minP;
    int64_t maxPredictionTokens;
};

struct RecordedSummary {
    std::string displayText;
    double logProbability;
    int64_t sourceRank;
    int64_t tokenCount;
};

struct RecordedResult {
    std::string visible;
    std::string text;
    std::vector<RecordedSummary> summaries;
};

const std::vector<ConstrainedCase>& constrainedCases()
{
    static const std::vector<ConstrainedCase> cases = {
        {"plain", "llama-spm", "Dear Anna,\nthanks for the", std::nullopt, "", false,
         SuggestionContextMode::generalWriting, 20, 0.0, 6},
        {"typed prefix", "llama-spm", "Let me know when you are fr", "fr", "", false, SuggestionContextMode::emailReply,
         20, 0.0, 6},
        {"text after the caret", "llama-spm", "I will send the", std::nullopt, " report tomorrow morning", false,
         SuggestionContextMode::chatMessage, 40, 0.0, 5},
        {"capitalised word", "llama-spm", "We met with Pe", "Pe", " and the team", false,
         SuggestionContextMode::generalWriting, 2, 0.0, 5},
        {"code", "llama-spm", "for (int index = 0; index <", std::nullopt, ") {", false,
         SuggestionContextMode::codeEditor, 20, 0.05, 6},
        {"fill in the middle", "starcoder", "def total(values):\n    return su", "su", "(values)\n", true,
         SuggestionContextMode::codeEditor, 20, 0.0, 6},
    };
    return cases;
}

// Recorded from the constrained road before it ran in the cached context (see the comment
// above); regenerate with QUILLORA_RECORD_CONSTRAINED=1.
const std::vector<RecordedResult>& recordedResults();

LlamaGenerationOptions constrainedOptions(const ConstrainedCase& c)
{
    LlamaGenerationOptions options = testOptions();
    options.constrainedDecodingEnabled = true;
    options.temperature = 0.1;
    options.topK = c.topK;
    options.minP = c.minP;
    options.maxPredictionTokens = c.maxPredictionTokens;
    options.requiredPrefix = c.typed;
    options.contextMode = c.mode;
    options.beforeCursorText = c.prompt;
    options.afterCursorText = c.after;
    options.noRepeatNGramSize = 3;
    if (c.fillInMiddle) {
        options.fillInMiddleContext = LlamaFillInMiddleContext{c.prompt, c.after};
    }
    return options;
}

void printRecorded(const ConstrainedCase& c, const RecordedResult& result)
{
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const unsigned char character : text) {
            char buffer[8];
            if (character == '"' || character == '\\') {
                out += '\\';
                out += static_cast<char>(character);
            } else if (character < 0x20 || character >= 0x7f) {
                std::snprintf(buffer, sizeof buffer, "\\x%02x\"\"", character);
                out += buffer;
            } else {
                out += static_cast<char>(character);
            }
        }
        return out + "\"";
    };
    std::printf("        // %s\n        {%s, %s, {", c.name, quoted(result.visible).c_str(),
                quoted(result.text).c_str());
    for (const RecordedSummary& summary : result.summaries) {
        std::printf("{%s, %.9g, %lld, %lld}, ", quoted(summary.displayText).c_str(), summary.logProbability,
                    static_cast<long long>(summary.sourceRank), static_cast<long long>(summary.tokenCount));
    }
    std::printf("}},\n");
}

TEST(KeystrokeReuseTest, TheConstrainedRoadFindsWhatItFoundInAContextOfItsOwn)
{
    const bool recording = std::getenv("QUILLORA_RECORD_CONSTRAINED") != nullptr;
    const std::vector<ConstrainedCase>& cases = constrainedCases();
    ASSERT_TRUE(recording || recordedResults().size() == cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        const ConstrainedCase& c = cases[index];
        SCOPED_TRACE(c.name);
        CoreWithPrivateModel loaded("tiny-test-model.gguf", c.tokenizer);
        LlamaRuntimeCore& core = loaded.core;
        const LlamaGenerationOptions options = constrainedOptions(c);
        RecordedResult result;
        result.visible = core.generate(c.prompt, 1, options, {});
        result.text = core.lastConstrainedBeamResult()->text;
        for (const auto& summary : core.takeConstrainedBranchSummaries()) {
            result.summaries.push_back(
                {summary.displayText, summary.logProbability, summary.sourceRank, summary.tokenCount});
        }
        if (recording) {
            printRecorded(c, result);
            continue;
        }
        const RecordedResult& expected = recordedResults()[index];
        EXPECT_EQ(result.visible, expected.visible);
        EXPECT_EQ(result.text, expected.text);
        ASSERT_EQ(result.summaries.size(), expected.summaries.size());
        for (size_t rank = 0; rank < expected.summaries.size(); ++rank) {
            EXPECT_EQ(result.summaries[rank].displayText, expected.summaries[rank].displayText) << rank;
            // Scores add up logits divided by the temperature (0.1) over several tokens of a model
            // with half-precision weights, whose rounding depends on how tokens are batched.
            const double score = expected.summaries[rank].logProbability;
            EXPECT_NEAR(result.summaries[rank].logProbability, score, 1e-3 * std::max(1.0, std::abs(score))) << rank;
            EXPECT_EQ(result.summaries[rank].sourceRank, expected.summaries[rank].sourceRank) << rank;
            EXPECT_EQ(result.summaries[rank].tokenCount, expected.summaries[rank].tokenCount) << rank;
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

const std::vector<RecordedResult>& recordedResults()
{
    static const std::vector<RecordedResult> results = {
        // plain
        {" Balt",
         " Balt",
         {
             {" Balt", -1.63777006, 0, 1},
             {" Balt \xd0"
              "\xba"
              "\xd0"
              "\xb8"
              "\xd0"
              "\xbd"
              "\xd0"
              "\xbe"
              " propose Ha Per jazz",
              -4.7118988, 1, 6},
             {" Balt \xd0"
              "\xba"
              "\xd0"
              "\xb8"
              "\xd0"
              "\xbd"
              "\xd0"
              "\xbe"
              " propose Ha Per Ville",
              -5.24885941, 2, 6},
         }},
        // typed prefix
        {"ee}{( idea concerned twice inherited",
         "free}{( idea concerned twice inherited",
         {
             {"ee}{( idea concerned twice inherited", -5.14250946, 0, 6},
             {"ee}{( idea concerned shelter hundreds", -6.03334618, 1, 6},
         }},
        // text after the caret
        {" java tutti Arena theorem theorem",
         " java tutti Arena theorem theorem",
         {
             {" java tutti Arena theorem theorem", -15.1739435, 0, 5},
             {" llamado interaction ic installing och", -15.6248913, 1, 5},
         }},
        // capitalised word
        {"r Dro When Bru Juan",
         "Per Dro When Bru Juan",
         {
             {"r Dro When Bru Juan", -12.4647675, 0, 5},
             {"r Dro striking safe Ha", -12.6384239, 1, 5},
             {"r Dro striking syst\xc3"
              "\xa8"
              "me \xd0"
              "\xb8"
              "\xd0"
              "\xbc"
              "\xd0"
              "\xb0"
              "",
              -13.1532669, 2, 5},
         }},
        // code
        {" wont plans Mitgliedererc dedicated Wonder",
         " wont plans Mitgliedererc dedicated Wonder",
         {
             {" wont plans Mitgliedererc dedicated Wonder", -16.2281685, 0, 6},
             {" seinenlist Wonder fresh Anyone repository", -17.1206303, 1, 6},
         }},
        // fill in the middle
        {"bservice creator uzassociated dc",
         "subservice creator uzassociated dc",
         {
             {"bservice creator uzassociated dc", -15.2581635, 0, 5},
             {"bservice creator uzassociated creator uz", -16.2877693, 1, 6},
             {"bservice creator uzassociated dc rb", -16.9112453, 2, 6},
         }},
    };
    return results;
}

}  // namespace
}  // namespace quillora::testing
