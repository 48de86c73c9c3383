#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::testing {

// Shape and contents of a tiny llama-architecture model built for a test. The weights are
// seeded random numbers: enough to run every llama.cpp code path, never to write sense.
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
// layers, 14 heads of which 2 key-value heads, 4864 wide feed-forward) with random weights,
// quantized by llama.cpp's own quantizer to `fileType` (a llama_ftype) in `folder`, for the
// benchmarks. Throws std::runtime_error when it cannot be written or quantized.
std::filesystem::path buildHalfBillionShapedModel(const std::filesystem::path& folder, int fileType,
                                                  std::string_view name);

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
