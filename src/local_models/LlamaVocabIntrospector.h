#pragma once

// The vocabulary of a loaded llama.cpp model, read through llama.cpp's vocabulary and
// metadata calls, for the profile build and the tokenizer digest.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Bytes.h"
#include "profile/VocabIntrospecting.h"

struct llama_model;
struct llama_vocab;

namespace quillora {

// Borrows the model: it must stay loaded, and unchanged, while the introspector is used, and
// the introspector is used on one thread at a time. Ids outside 0 to vocabSize() - 1 are not
// checked; callers stay within the vocabulary.
class LlamaVocabIntrospector final : public VocabIntrospecting {
public:
    // Reads the vocabulary handle, the size and the role table of the model.
    explicit LlamaVocabIntrospector(const llama_model* model);

    const llama_model* model() const { return model_; }
    const llama_vocab* vocab() const { return vocab_; }
    // The special ids with their roles: beginning and end of sequence, end of turn,
    // separator, newline and padding, a later one replacing an earlier one for the same id.
    // Never holds `unk`.
    const std::unordered_map<int32_t, TokenRole>& roleByID() const { return roleByID_; }

    int64_t vocabSize() const override { return vocabSize_; }
    // Throws LlamaRuntimeError::generationFailed "Unable to read token bytes (code N)." when
    // llama.cpp cannot render the piece.
    foundation::Bytes tokenBytes(int32_t tokenID) const override;
    std::string tokenText(int32_t tokenID) const override;
    TokenAttr tokenAttr(int32_t tokenID) const override;
    bool isControl(int32_t tokenID) const override;
    bool isEOG(int32_t tokenID) const override;
    std::optional<TokenRole> role(int32_t tokenID) const override;
    // The SHA-256 of the model's "tokenizer.ggml." metadata but its four large arrays; see
    // fingerprint().
    std::string tokenizerFingerprint() const override;

    // llama.cpp's piece protocol: `render` fills at most `length` bytes of the buffer and
    // answers how many it wrote, or minus the length it needs. Starts with 32 bytes and asks
    // again with exactly the length asked for; an answer that asks for no more room than it
    // was given throws the error of tokenBytes().
    using PieceRenderer = std::function<int32_t(char* buffer, int32_t length)>;
    static foundation::Bytes readPiece(const PieceRenderer& render);

    // llama.cpp's metadata text protocol (snprintf's): `read` writes as much of the text as
    // fits, NUL-terminated, and answers the text's whole length, negative when there is none.
    // Starts with 65 bytes and asks again with room for the whole text; gives the text up to
    // its first NUL with ill-formed UTF-8 replaced, empty when there is none.
    using TextReader = std::function<int32_t(char* buffer, size_t size)>;
    static std::string readText(const TextReader& read);

    // 64 lower-case hexadecimal digits: SHA-256 over "key=value\n" for each pair whose key
    // begins with "tokenizer.ggml." and is none of "tokenizer.ggml.tokens", ".scores",
    // ".token_type" and ".merges", in ascending byte order of the keys. The order of the
    // given pairs does not matter.
    static std::string fingerprint(std::vector<std::pair<std::string, std::string>> metadata);

private:
    const llama_model* model_;
    const llama_vocab* vocab_;
    int64_t vocabSize_;
    std::unordered_map<int32_t, TokenRole> roleByID_;
};

}  // namespace quillora
