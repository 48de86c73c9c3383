// The single-token operations: the argmax end-of-generation test, token pieces and decoding
// one token.

#include "RuntimeCoreTesting.h"

#include <algorithm>

namespace quillora::testing {
namespace {

class SingleTokenTest : public ::testing::Test {
protected:
    const llama_vocab* vocabulary() const { return loaded.core.vocabulary(); }

    LoadedCore loaded{"llama-spm"};
};

TEST_F(SingleTokenTest, TheArgmaxTestTakesTheLowestIdAmongEqualLogits)
{
    loaded.core.prefill("Hello world", std::nullopt, greedyOptions());
    llama_context* context = loaded.core.promptCache()->context.get();
    float* logits = llama_get_logits(context);
    const int32_t count = llama_vocab_n_tokens(vocabulary());
    const llama_token endOfSequence = llama_vocab_eos(vocabulary());
    ASSERT_EQ(endOfSequence, 2);
    const struct {
        const char* name;
        std::vector<llama_token> highest;
        bool ends;
    } cases[] = {
        {"end of sequence alone", {endOfSequence}, true},
        {"ordinary token alone", {100}, false},
        {"tie, end of sequence first", {endOfSequence, 100}, true},
        {"tie, ordinary token first", {1, endOfSequence}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(logits, logits + count, -5.0f);
        for (const llama_token token : c.highest) {
            logits[token] = 3.0f;
        }
        EXPECT_EQ(LlamaRuntimeCore::argmaxEndsGeneration(context, vocabulary()), c.ends);
    }
}

TEST_F(SingleTokenTest, PiecesAreTheTokensBytes)
{
    const auto piece = [&](llama_token token) {
        return std::string(foundation::asChars(LlamaRuntimeCore::tokenPieceBytes(token, vocabulary())));
    };
    const std::vector<int32_t> hello = LlamaRuntimeCore::tokenize("Hello", vocabulary(), false, false);
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(piece(hello[0]), " Hello") << "the leading space is kept";
    EXPECT_EQ(piece(llama_vocab_eos(vocabulary())), "") << "special tokens are not rendered";
    EXPECT_EQ(piece(3 + 0xE2), "\xE2") << "a byte token is one byte of a character";
}

TEST(SingleTokenPieces, APieceLongerThanTheFirstBufferIsWhole)
{
    LoadedCore loaded("qwen2");
    const llama_vocab* vocabulary = loaded.core.vocabulary();
    size_t longest = 0;
    for (llama_token token = 0; token < llama_vocab_n_tokens(vocabulary); ++token) {
        char buffer[256];
        longest = std::max<size_t>(
            longest, static_cast<size_t>(std::max(llama_token_to_piece(vocabulary, token, buffer, 256, 0, false), 0)));
    }
    ASSERT_GT(longest, 32u);
    for (llama_token token = 0; token < llama_vocab_n_tokens(vocabulary); ++token) {
        char buffer[256];
        const int32_t length = llama_token_to_piece(vocabulary, token, buffer, 256, 0, false);
        if (static_cast<size_t>(length) == longest) {
            EXPECT_EQ(LlamaRuntimeCore::tokenPieceBytes(token, vocabulary), foundation::Bytes(buffer, buffer + length));
            break;
        }
    }
}

TEST_F(SingleTokenTest, DecodingOneTokenAsksForItsLogits)
{
    loaded.core.prefill("Hello world", std::nullopt, greedyOptions());
    llama_context* context = loaded.core.promptCache()->context.get();
    loaded.core.decodeSingleToken(100, 3, context);
    EXPECT_EQ(loaded.api->decodes.back().positions, std::vector<llama_pos>{3});
    EXPECT_EQ(loaded.api->decodes.back().logitPositions, std::vector<llama_pos>{3});

    loaded.api->failingDecode = loaded.api->decodes.size();
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.decodeSingleToken(100, 4, context); }),
              LlamaRuntimeError::generationFailed("llama_decode failed while generating a continuation."));
}

}  // namespace
}  // namespace quillora::testing
