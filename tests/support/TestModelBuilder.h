#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

// A token that may follow another, with the logit it gets after that token.
struct TokenSuccessor {
    int32_t token = 0;
    float score = 0;

    bool operator==(const TokenSuccessor&) const = default;
};

// For each source token, the tokens that may follow it.
using TokenTransitionTable = std::map<int32_t, std::vector<TokenSuccessor>>;

// Shape and contents of a tiny llama-architecture model built for a test. By default the
// weights are seeded random numbers: enough to run every llama.cpp code path, never to write
// sense. With a transition table the model writes what the table says instead.
struct TestModelOptions {
    int embeddingLength = 32;
    int blockCount = 2;
    int headCount = 4;
    int headCountKV = 2;
    int feedForwardLength = 64;
    int contextLength = 512;
    uint32_t seed = 1;
    // Half-precision embedding and output matrices keep models of large vocabularies small.
    bool halfPrecisionEmbeddings = true;
    std::optional<int32_t> fimPrefixTokenId;
    std::optional<int32_t> fimSuffixTokenId;
    std::optional<int32_t> fimMiddleTokenId;
    // When not empty, the next token depends on the current one alone, as the table says: the
    // layers' weights are zero, each source token is embedded on an axis of its own, and the
    // output rows give each listed successor of a token its score as logit after it and every
    // other token 0 (to within half-precision rounding with halfPrecisionEmbeddings). Greedy
    // decoding then follows each token's best successor. The sources may not outnumber
    // embeddingLength; scores should be positive, or an unlisted token wins.
    TokenTransitionTable transitions;
};

// The folder of vocabulary-only GGUF files that setup keeps beside the llama.cpp build
// (configured at build time; the environment variable QUILLORA_LLAMA_MODELS overrides it).
std::filesystem::path vocabularyDirectory();

// The vocabulary-only GGUF of one tokenizer, for example "llama-spm" or "qwen2".
std::filesystem::path vocabularyPath(std::string_view tokenizerName);

// Writes a model that carries every tokenizer key/value of `vocabulary` and random weights.
// Throws std::runtime_error when the vocabulary cannot be read or the file not written.
void buildTestModel(const std::filesystem::path& vocabulary, const std::filesystem::path& destination,
                    const TestModelOptions& options = {});

// A model of the shape of a 0.5-billion-parameter model (qwen2 vocabulary, 896 wide, 24
// layers, 14 heads of which 2 key-value heads, 4864 wide feed-forward, 4096 tokens of
// context), quantized by llama.cpp's own quantizer to `fileType` (a llama_ftype), written to
// `folder`/`name`.gguf for the benchmarks: random weights, or the transition table's. Throws
// std::runtime_error when it cannot be written or quantized.
std::filesystem::path buildHalfBillionShapedModel(const std::filesystem::path& folder, int fileType,
                                                  std::string_view name, TokenTransitionTable transitions = {});

// A model of the default shape over one tokenizer's vocabulary (see vocabularyPath), built
// on first use and kept for the rest of the test program in a folder removed at its end.
const std::filesystem::path& sharedTestModel(std::string_view tokenizerName);

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace quillora::testing
