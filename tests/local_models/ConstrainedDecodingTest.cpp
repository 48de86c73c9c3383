// Constrained decoding: ranking candidate tokens under the profile, the beam search over a
// steered test model, pruning, settling and trimming against the text after the caret.

#include "RuntimeCoreTesting.h"

#include <cmath>
#include <map>

namespace quillora::testing {
namespace {

using Branch = LocalGenerationBranch;

class ConstrainedDecodingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        model = new CoreWithPrivateModel();
        profile = model->core.bindAutocompleteProfile();
    }
    static void TearDownTestSuite()
    {
        profile.reset();
        delete model;
    }

    static LlamaRuntimeCore& core() { return model->core; }
    static const llama_vocab* vocabulary() { return core().vocabulary(); }
    static std::vector<float> zeroRow()
    {
        return std::vector<float>(static_cast<size_t>(profile->vocabularySize()), 0);
    }
    // The token whose bytes are exactly `bytes`.
    static int32_t token(std::string_view bytes)
    {
        for (int32_t id = 0; id < profile->vocabularySize(); ++id) {
            if (profile->tokenBytesEqual(id, foundation::Bytes(bytes.begin(), bytes.end())) == true) {
                return id;
            }
        }
        ADD_FAILURE() << "no token for '" << bytes << "'";
        return 0;
    }
    // After the prompt and after each of the pieces, the steered model strongly prefers the
    // next piece; after the last one, the end of the sequence.
    static void steerTowards(const std::vector<int32_t>& prompt, const std::vector<std::string>& pieces)
    {
        std::map<int32_t, int32_t> next;
        int32_t previous = prompt.back();
        for (const std::string& piece : pieces) {
            next[previous] = token(piece);
            previous = token(piece);
        }
        const int32_t end = llama_vocab_eos(vocabulary());
        model->api->afterDecode = [next, end](llama_context* context, const RecordingLlamaApi::Decode& decode) {
            if (!decode.logitPositions.empty()) {
                const auto found = next.find(decode.tokens.back());
                llama_get_logits_ith(context, -1)[found == next.end() ? end : found->second] = 1e4f;
            }
        };
    }
    void TearDown() override { model->api->afterDecode = nullptr; }
    static std::vector<int32_t> ids(const LlamaRuntimeCore::RankedTokens& ranked)
    {
        std::vector<int32_t> result;
        for (const auto& candidate : ranked.tokens) {
            result.push_back(candidate.tokenID);
        }
        return result;
    }

    static inline CoreWithPrivateModel* model = nullptr;
    static inline std::shared_ptr<const MmapAutocompleteProfile> profile;
};

TEST_F(ConstrainedDecodingTest, RankingWithAPendingTypedPrefixOffersOnlyTokensThatAgreeWithIt)
{
    std::vector<float> row = zeroRow();
    row[static_cast<size_t>(token(" Hi"))] = 10;  // the most likely, but breaks the prefix
    row[static_cast<size_t>(token(" Hello"))] = 6;
    row[static_cast<size_t>(token(" He"))] = 5;
    Branch branch;
    branch.remainingPrefix = {' ', 'H', 'e', 'l'};
    LlamaGenerationOptions options = greedyOptions();
    options.sampling.topK = 1;
    options.sampling.minP = 0.9;  // neither cut applies while a prefix is pending

    const auto ranked = LlamaRuntimeCore::rankedAutocompleteTokens(row, *profile, branch,
                                                                   SuggestionContextMode::generalWriting, options, 3);

    ASSERT_EQ(ranked.tokens.size(), 3u);
    EXPECT_EQ(ranked.tokens[0].tokenID, token(" Hello"));
    EXPECT_EQ(ranked.tokens[1].tokenID, token(" He"));
    EXPECT_EQ(ranked.tokens[0].bytes, foundation::Bytes({' ', 'H', 'e', 'l', 'l', 'o'}));
    for (const auto& candidate : ranked.tokens) {
        EXPECT_TRUE(profile->matchesRemainingPrefix(candidate.tokenID, branch.remainingPrefix));
    }
    EXPECT_EQ(ranked.greedyToken, token(" Hi"));
}

TEST_F(ConstrainedDecodingTest, RankingFiltersTokensAndGivesLogProbabilitiesAmongTheKeptOnes)
{
    std::vector<float> row = zeroRow();
    const int32_t beginning = llama_vocab_bos(vocabulary());
    const int32_t lineBreak = token("\n");
    row[static_cast<size_t>(beginning)] = 50;  // special: never offered, but the greedy token
    row[static_cast<size_t>(lineBreak)] = 40;
    row[static_cast<size_t>(token(" the"))] = 1.0f;
    row[static_cast<size_t>(token(" a"))] = 0.9f;
    LlamaGenerationOptions options = greedyOptions();  // temperature 0 ranks as 0.05
    options.sampling.minP = 0;

    for (const SuggestionContextMode mode :
         {SuggestionContextMode::generalWriting, SuggestionContextMode::codeEditor}) {
        const auto ranked = LlamaRuntimeCore::rankedAutocompleteTokens(row, *profile, Branch{}, mode, options, 3);
        EXPECT_EQ(ranked.greedyToken, beginning);
        const std::vector<int32_t> offered = ids(ranked);
        EXPECT_EQ(std::ranges::count(offered, beginning), 0);
        EXPECT_EQ(std::ranges::count(offered, lineBreak), 0);  // this vocabulary's line break is a byte token
    }

    const auto prose = LlamaRuntimeCore::rankedAutocompleteTokens(row, *profile, Branch{},
                                                                  SuggestionContextMode::generalWriting, options, 3);
    ASSERT_GE(prose.tokens.size(), 2u);
    EXPECT_EQ(prose.tokens[0].tokenID, token(" the"));
    EXPECT_EQ(prose.tokens[1].tokenID, token(" a"));
    // Adjusted logits 20 and 18; every other kept token adds e^-20 to the sum.
    EXPECT_NEAR(prose.tokens[1].logProbability - prose.tokens[0].logProbability, -2.0f, 1e-4f);
    EXPECT_NEAR(prose.tokens[0].logProbability, -std::log(1 + std::exp(-2.0f)), 1e-3f);

    // Min-p drops the unlikely, and fewer than two wanted gives one.
    options.sampling.minP = 0.2;
    EXPECT_EQ(ids(LlamaRuntimeCore::rankedAutocompleteTokens(row, *profile, Branch{},
                                                             SuggestionContextMode::generalWriting, options, 3)),
              (std::vector<int32_t>{token(" the")}));
    options.sampling.minP = 0;
    EXPECT_EQ(LlamaRuntimeCore::rankedAutocompleteTokens(row, *profile, Branch{}, SuggestionContextMode::generalWriting,
                                                         options, 0)
                  .tokens.size(),
              1u);
    const auto empty = LlamaRuntimeCore::rankedAutocompleteTokens({}, *profile, Branch{},
                                                                  SuggestionContextMode::generalWriting, options, 3);
    EXPECT_TRUE(empty.tokens.empty());
    EXPECT_EQ(empty.greedyToken, std::nullopt);
}

TEST_F(ConstrainedDecodingTest, SearchFollowsTheModelAndFinishesBeforeASentenceEnd)
{
    const std::vector<int32_t> prompt = LlamaRuntimeCore::tokenize("The prompt", vocabulary(), std::nullopt, false);
    steerTowards(prompt, {" Hello", " world", "."});
    const LlamaApi::ContextPointer context = core().createContext(256, LlamaRuntimeCore::beamContextSequences, true);
    LlamaGenerationOptions options = greedyOptions(16);
    options.sampling.contextMode = SuggestionContextMode::generalWriting;

    const auto result = core().generateConstrained(context.get(), vocabulary(), prompt, *profile, std::nullopt, "",
                                                   "The prompt", options.sampling.contextMode, options);

    EXPECT_EQ(result.text, " Hello world");
    ASSERT_EQ(result.branchSummaries.size(), 1u);
    EXPECT_EQ(result.branchSummaries[0].displayText, " Hello world");
    EXPECT_EQ(result.branchSummaries[0].sourceRank, 0);
    EXPECT_EQ(result.branchSummaries[0].tokenCount, 2);
    EXPECT_NEAR(result.branchSummaries[0].logProbability, 0, 1e-3);

    // No step at all without a token budget.
    const size_t decodes = model->api->decodes.size();
    options.sampling.maxPredictionTokens = 0;
    EXPECT_EQ(core().generateConstrained(context.get(), vocabulary(), prompt, *profile, std::nullopt, "", "The prompt",
                                         options.sampling.contextMode, options),
              LlamaRuntimeCore::ConstrainedBeamGenerationResult{});
    EXPECT_EQ(model->api->decodes.size(), decodes);
}

TEST_F(ConstrainedDecodingTest, GenerationTakesTheConstrainedRoadAndKeepsItsResultUntilTaken)
{
    const std::vector<int32_t> prompt = LlamaRuntimeCore::tokenize("The prompt", vocabulary(), std::nullopt, false);
    LlamaGenerationOptions options = greedyOptions(16);
    options.sampling.constrainedDecodingEnabled = true;
    options.sampling.contextMode = SuggestionContextMode::generalWriting;
    std::vector<std::string> shown;
    const LlamaRuntimeCore::PartialTextCallback callback = [&shown](const std::string& text) {
        shown.push_back(text);
        return false;  // the answer is ignored
    };

    steerTowards(prompt, {" Hello", " world", "."});
    EXPECT_EQ(core().generate("The prompt", 1, options, callback), " Hello world");
    EXPECT_EQ(shown, std::vector<std::string>{" Hello world"});
    EXPECT_EQ(model->api->liveContexts(), 1);  // only the cached context, holding the prompt
    EXPECT_EQ(core().promptCache()->promptTokens, prompt);
    EXPECT_TRUE(core().beamDecodeState().anchorTokens.empty());
    EXPECT_TRUE(core().beamDecodeState().anchorHistory.empty());
    EXPECT_TRUE(core().beamDecodeState().frontier.empty());

    // A failing search keeps the earlier result, and the cache keeps the prompt.
    model->api->failingDecode = model->api->decodes.size() + 1;  // the prompt's last token decodes first
    model->api->failingDecodeAnswer = -1;
    const LlamaRuntimeError error = runtimeErrorOf([&] { core().generate("The prompt", 1, options, callback); });
    model->api->failingDecode.reset();
    model->api->failingDecodeAnswer = 1;
    EXPECT_EQ(error, LlamaRuntimeError::generationFailed("llama_decode failed during incremental beam expansion."));
    EXPECT_EQ(model->api->liveContexts(), 1);
    EXPECT_EQ(core().promptCache()->promptTokens, prompt);
    EXPECT_TRUE(core().beamDecodeState().anchorTokens.empty());  // reset whatever the outcome
    EXPECT_FALSE(core().beamDecodeState().anchorSequence);
    const std::vector<LlamaRuntimeCore::ConstrainedBeamBranchSummary> summaries =
        core().takeConstrainedBranchSummaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].displayText, " Hello world");
    EXPECT_TRUE(core().takeConstrainedBranchSummaries().empty());

    // Nothing found: the callback is not called and the empty result is kept.
    steerTowards(prompt, {});
    shown.clear();
    EXPECT_EQ(core().generate("The prompt", 1, options, callback), "");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(core().lastConstrainedBeamResult(), LlamaRuntimeCore::ConstrainedBeamGenerationResult{});
}

Branch branch(std::string text, float score, std::vector<int32_t> tokenIDs = {})
{
    Branch result;
    result.bytes.assign(text.begin(), text.end());
    result.text = std::move(text);
    result.score = score;
    result.tokenIDs = std::move(tokenIDs);
    return result;
}

std::vector<std::string> texts(const std::vector<Branch>& branches)
{
    std::vector<std::string> result;
    for (const Branch& each : branches) {
        result.push_back(each.text);
    }
    return result;
}

TEST(BeamPruningTest, KeepsTheBestChildPerTextWithinTheMarginUpToTheWidth)
{
    const std::vector<Branch> children = {
        branch("x", -1, {1}), branch("y", -2), branch("x", -0.5f, {2}), branch("z", -7), branch("w", -2),
    };
    const std::vector<Branch> pruned = LlamaRuntimeCore::prunedBeam(children, 3);
    EXPECT_EQ(texts(pruned), (std::vector<std::string>{"x", "w", "y"}));  // z is more than 6.0 below
    EXPECT_EQ(pruned[0].tokenIDs, std::vector<int32_t>{2});
    EXPECT_EQ(texts(LlamaRuntimeCore::prunedBeam(children, 0)), std::vector<std::string>{"x"});
    // An equal score does not replace the first child of a text.
    EXPECT_EQ(LlamaRuntimeCore::prunedBeam({branch("x", -1, {1}), branch("x", -1, {2})}, 2)[0].tokenIDs,
              std::vector<int32_t>{1});
}

TEST(BeamSettlingTest, SettlesWhenTheKthDistinctFinishedTextBeatsTheBeam)
{
    const std::vector<Branch> finished = {branch("one", -1), branch("two", -2), branch("one", -1.5f),
                                          branch("three", -3), branch("the world", 0)};
    const std::string before = "Say ";
    const std::string after = "the world is round";  // "the world" only echoes it
    struct Case {
        float beamScore;
        int64_t k;
        bool settled;
    };
    for (const Case& test : {Case{-3.5f, 3, true}, Case{-3.0f, 3, false}, Case{-2.5f, 3, false}, Case{-3.5f, 4, false},
                             Case{-1.5f, 1, true}, Case{-3.5f, 0, false}}) {
        EXPECT_EQ(LlamaRuntimeCore::isBeamSettled(finished, {branch("beam", test.beamScore)}, test.k, before, after),
                  test.settled)
            << test.beamScore << " " << test.k;
    }
    EXPECT_FALSE(LlamaRuntimeCore::isBeamSettled(finished, {}, 1, before, after));
    EXPECT_FALSE(LlamaRuntimeCore::isBeamSettled({}, {branch("beam", -9)}, 1, before, after));
}

TEST(TrailingEchoTrimmingTest, CutsWhereTheTextAfterTheCaretIsRepeated)
{
    const std::string after = "the world is flat today";
    const std::vector<Branch> finished = {branch("hello the world is flat today", -1), branch("the world", -2),
                                          branch("goodbye", -3)};

    const std::vector<Branch> trimmed =
        LlamaRuntimeCore::trimmedAgainstTextAfterCaret(finished, std::nullopt, "Say ", after);

    EXPECT_EQ(texts(trimmed), (std::vector<std::string>{"hello ", "goodbye"}));
    EXPECT_EQ(trimmed[0].displayWidth, 6);
    EXPECT_EQ(trimmed[0].score, -1);
    // With a typed prefix the cut is made in the visible text and the prefix put back.
    EXPECT_EQ(texts(LlamaRuntimeCore::trimmedAgainstTextAfterCaret({finished[0]}, "hel", "Say hel", after)),
              std::vector<std::string>{"hello "});
    EXPECT_EQ(texts(LlamaRuntimeCore::trimmedAgainstTextAfterCaret(finished, std::nullopt, "Say ", "")),
              texts(finished));
}

}  // namespace
}  // namespace quillora::testing
