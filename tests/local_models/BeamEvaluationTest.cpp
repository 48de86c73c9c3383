// Beam sequence evaluation: the logits of sequences that continue a shared anchor, evaluated
// in sequences that share the anchor's cells, with a frontier and a history of anchors, must
// equal a fresh evaluation.

#include "RuntimeCoreTesting.h"

#include <cmath>

namespace quillora::testing {
namespace {

using Tokens = std::vector<int32_t>;
using Sequences = std::vector<Tokens>;
using Triple = std::tuple<llama_seq_id, llama_pos, llama_token>;

class BeamEvaluationTest : public ::testing::Test {
protected:
    LlamaRuntimeCore& core() { return loaded.core; }
    const llama_vocab* vocabulary() { return core().vocabulary(); }

    // The logits after `tokens`, decoded from scratch in a context of their own.
    std::vector<float> freshLogits(const Tokens& tokens)
    {
        const LlamaApi::ContextPointer context = core().createContext(256, 1, false);
        core().evaluatePrompt(tokens, 0, context.get(), 8);
        const float* logits = llama_get_logits_ith(context.get(), -1);
        return {logits, logits + llama_vocab_n_tokens(vocabulary())};
    }

    // The decodes made since `first`, as (sequence, position, token) triples per decode.
    std::vector<std::vector<Triple>> decodesSince(size_t first) const
    {
        std::vector<std::vector<Triple>> result;
        for (size_t index = first; index < loaded.api->decodes.size(); ++index) {
            const RecordingLlamaApi::Decode& decode = loaded.api->decodes[index];
            auto& triples = result.emplace_back();
            for (size_t k = 0; k < decode.tokens.size(); ++k) {
                triples.emplace_back(decode.sequences[k], decode.positions[k], decode.tokens[k]);
            }
        }
        return result;
    }

    // Evaluates the request, checks every row against a fresh evaluation and returns the
    // request's own decodes.
    std::vector<std::vector<Triple>> expectMatchesFreshEvaluation(const Tokens& anchor, const Sequences& sequences)
    {
        const size_t first = loaded.api->decodes.size();
        const std::vector<std::vector<float>> rows =
            core().evaluateBeamSequences(context.get(), vocabulary(), anchor, sequences);
        const std::vector<std::vector<Triple>> decodes = decodesSince(first);
        EXPECT_EQ(rows.size(), sequences.size());
        for (size_t index = 0; index < sequences.size(); ++index) {
            Tokens whole = anchor;
            whole.insert(whole.end(), sequences[index].begin(), sequences[index].end());
            const std::vector<float> expected = freshLogits(whole);
            if (index >= rows.size() || rows[index].size() != expected.size()) {
                ADD_FAILURE() << "row " << index << " is missing or of the wrong size";
                continue;
            }
            float worst = 0;
            for (size_t k = 0; k < expected.size(); ++k) {
                worst = std::max(worst, std::abs(rows[index][k] - expected[k]) / std::max(1.0f, std::abs(expected[k])));
            }
            EXPECT_LT(worst, 1e-3f) << "row " << index;
        }
        return decodes;
    }

    Tokens tokens(std::string_view text) { return LlamaRuntimeCore::tokenize(text, vocabulary(), false, false); }

    LoadedCore loaded;
    LlamaApi::ContextPointer context = core().createContext(256, LlamaRuntimeCore::beamContextSequences, true);
};

// Working sequences 1 to 4 hold the beams; the first anchor goes to sequence 5.
TEST_F(BeamEvaluationTest, AStepBySearchReusesTheAnchorAndTheFrontierAndMatchesFreshEvaluation)
{
    using Copy = RecordingLlamaApi::Copy;
    const Tokens anchor = LlamaRuntimeCore::tokenize("Once upon a time", vocabulary(), std::nullopt, false);
    const int32_t t1 = 100, t2 = 200, t3 = 300, u1 = 110, u2 = 120, u3 = 330;
    const auto length = static_cast<llama_pos>(anchor.size());
    const auto copiesSince = [&](size_t first) {
        return std::vector<Copy>(loaded.api->copies.begin() + static_cast<std::ptrdiff_t>(first),
                                 loaded.api->copies.end());
    };

    expectMatchesFreshEvaluation(anchor, {{}});
    EXPECT_EQ(core().beamDecodeState().anchorTokens, anchor);
    EXPECT_EQ(core().beamDecodeState().anchorSequence, 5);
    EXPECT_TRUE(core().beamDecodeState().frontier.empty());

    // Each one-token sequence shares the anchor's cells.
    size_t copies = loaded.api->copies.size();
    EXPECT_EQ(expectMatchesFreshEvaluation(anchor, {{t1}, {t2}, {t3}}),
              (std::vector<std::vector<Triple>>{{{1, length, t1}, {2, length, t2}, {3, length, t3}}}));
    EXPECT_EQ(copiesSince(copies), (std::vector<Copy>{{5, 1, 0, length}, {5, 2, 0, length}, {5, 3, 0, length}}));

    // Two children of t1 and one of t3: u2 takes the first free sequence (t2's), sharing the
    // cells of sequence 1; everything is one batch of three tokens.
    copies = loaded.api->copies.size();
    EXPECT_EQ(expectMatchesFreshEvaluation(anchor, {{t1, u1}, {t1, u2}, {t3, u3}}),
              (std::vector<std::vector<Triple>>{{{1, length + 1, u1}, {2, length + 1, u2}, {3, length + 1, u3}}}));
    EXPECT_EQ(copiesSince(copies), (std::vector<Copy>{{1, 2, -1, -1}}));
    EXPECT_EQ(core().beamDecodeState().frontier,
              (std::map<Tokens, int64_t>{{{t1, u1}, 1}, {{t1, u2}, 2}, {{t3, u3}, 3}}));

    // A longer anchor shares the cells of the earlier one and decodes only its new tokens; an
    // anchor that does not extend it starts from the archived one.
    Tokens longer = anchor;
    longer.insert(longer.end(), {t2, u2});
    copies = loaded.api->copies.size();
    EXPECT_EQ(expectMatchesFreshEvaluation(longer, {{}, {t1}}).front(),
              (std::vector<Triple>{{6, length, t2}, {6, length + 1, u2}}));
    EXPECT_EQ(copiesSince(copies).front(), (Copy{5, 6, 0, length}));
    EXPECT_EQ(core().beamDecodeState().anchorHistory,
              (std::vector<LlamaRuntimeCore::BeamAnchorHistoryEntry>{{anchor, 5}}));

    Tokens other = anchor;
    other.push_back(t3);
    EXPECT_EQ(expectMatchesFreshEvaluation(other, {{u3}, {u1}}).front(), (std::vector<Triple>{{7, length, t3}}));

    // A parent that the frontier does not know takes the batched path: up to four sequences
    // per batch (two on an Intel machine), each afresh after the shared anchor, no frontier
    // after.
    const std::vector<std::vector<Triple>> batched =
        expectMatchesFreshEvaluation(other, {{t1, t2}, {t2, t3}, {t3, t1}, {u1, u2}, {u2}});
    EXPECT_GE(batched.size(), 2u);
    for (const std::vector<Triple>& decode : batched) {
        for (const Triple& triple : decode) {
            EXPECT_GE(std::get<0>(triple), 1);
            EXPECT_LE(std::get<0>(triple), 4);
            EXPECT_GE(std::get<1>(triple), length);
        }
    }
    EXPECT_TRUE(core().beamDecodeState().frontier.empty());
}

TEST_F(BeamEvaluationTest, AnEmptyAnchorIsEvaluatedFromPositionZeroAndNeverArchived)
{
    const Tokens sequence = tokens("Hello there");
    const std::vector<std::vector<float>> rows = core().evaluateBeamSequences(context.get(), vocabulary(), {}, {{}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].empty());  // no logits exist before any token
    EXPECT_EQ(std::get<1>(expectMatchesFreshEvaluation({}, {sequence}).front().front()), 0);
    expectMatchesFreshEvaluation(tokens("Hello"), {{}});
    EXPECT_TRUE(core().beamDecodeState().anchorHistory.empty());
}

TEST_F(BeamEvaluationTest, TheHistoryKeepsTheEightNewestAnchors)
{
    const Tokens base = tokens("The history");
    for (int32_t last = 1; last <= 10; ++last) {
        Tokens anchor = base;
        anchor.push_back(last);
        core().evaluateBeamSequences(context.get(), vocabulary(), anchor, {{}});
    }
    const auto& history = core().beamDecodeState().anchorHistory;
    ASSERT_EQ(history.size(), 8u);
    EXPECT_EQ(history.front().tokens.back(), 2);
    EXPECT_EQ(history.back().tokens.back(), 9);
    // An anchor archived again moves to the newest place.
    for (const int32_t last : {5, 6}) {
        Tokens anchor = base;
        anchor.push_back(last);
        core().evaluateBeamSequences(context.get(), vocabulary(), anchor, {{}});
    }
    std::vector<int32_t> lasts;
    for (const auto& entry : core().beamDecodeState().anchorHistory) {
        lasts.push_back(entry.tokens.back());
    }
    EXPECT_EQ(lasts, (std::vector<int32_t>{3, 4, 6, 7, 8, 9, 10, 5}));
}

TEST_F(BeamEvaluationTest, FailuresCarryTheirMessages)
{
    const Tokens anchor = tokens("The window");
    EXPECT_TRUE(core().evaluateBeamSequences(context.get(), vocabulary(), anchor, {}).empty());
    EXPECT_TRUE(loaded.api->decodes.empty());

    // The window holds exactly anchor plus sequence; one token more is refused untouched.
    const Tokens fits(256 - anchor.size(), 100);
    EXPECT_EQ(core().evaluateBeamSequences(context.get(), vocabulary(), anchor, {fits}).size(), 1u);
    const size_t decodes = loaded.api->decodes.size();
    Tokens tooLong = fits;
    tooLong.push_back(100);
    EXPECT_EQ(runtimeErrorOf([&] { core().evaluateBeamSequences(context.get(), vocabulary(), anchor, {tooLong}); }),
              LlamaRuntimeError::generationFailed("The beam prompt exceeded the llama context window."));
    EXPECT_EQ(loaded.api->decodes.size(), decodes);

    struct Case {
        std::string name;
        Sequences sequences;
        int32_t answer;
        std::string message;
    };
    // Failures other than llama.cpp's answer 1 (no room, tried again once room is made).
    const std::vector<Case> cases = {
        {"a new anchor", {{}}, -1, "llama_decode failed while evaluating beam tokens."},
        {"a step after the frontier", {{100, 7}}, -1, "llama_decode failed during incremental beam expansion."},
        {"an unknown parent", {{5, 6, 7}}, -1, "llama_decode failed during batched beam expansion."},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        core().evaluateBeamSequences(context.get(), vocabulary(), anchor, {{100}});  // frontier {100: 1}
        const Tokens newAnchor = each.name == "a new anchor" ? tokens("Another anchor") : anchor;
        loaded.api->failingDecode = loaded.api->decodes.size();
        loaded.api->failingDecodeAnswer = each.answer;
        EXPECT_EQ(runtimeErrorOf(
                      [&] { core().evaluateBeamSequences(context.get(), vocabulary(), newAnchor, each.sequences); }),
                  LlamaRuntimeError::generationFailed(each.message));
        loaded.api->failingDecode.reset();
        loaded.api->failingDecodeAnswer = 1;
        // Start the next case afresh.
        core().evaluateBeamSequences(context.get(), vocabulary(), tokens("Reset"), {{}});
    }
}

// Copies of a long anchor in several sequences must not overflow the shared memory of the
// context: a step whose spans do not all fit runs in smaller batches instead of failing.
TEST_F(BeamEvaluationTest, LongAnchorsStayWithinTheContextMemory)
{
    const Tokens anchor(100, 300);
    expectMatchesFreshEvaluation(anchor, {{}});
    expectMatchesFreshEvaluation(anchor, {{1}, {2}, {3}});
    expectMatchesFreshEvaluation(anchor, {{1, 4}, {1, 5}, {3, 6}});
}

}  // namespace
}  // namespace quillora::testing
