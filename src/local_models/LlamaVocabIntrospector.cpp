#include "local_models/LlamaVocabIntrospector.h"

#include <llama.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "foundation/Crypto.h"
#include "foundation/Utf8.h"
#include "local_models/LlamaRuntimeError.h"

namespace quillora {
namespace {

constexpr size_t firstPieceBufferLength = 32;
constexpr size_t firstTextBufferLength = 65;

// The special-token queries in the order the table is filled: a later role wins an id.
std::unordered_map<int32_t, TokenRole> makeRoleTable(const llama_vocab* vocab)
{
    const std::array<std::pair<llama_token, TokenRole>, 6> specials{{
        {llama_vocab_bos(vocab), TokenRole::bos},
        {llama_vocab_eos(vocab), TokenRole::eos},
        {llama_vocab_eot(vocab), TokenRole::eot},
        {llama_vocab_sep(vocab), TokenRole::sep},
        {llama_vocab_nl(vocab), TokenRole::nl},
        {llama_vocab_pad(vocab), TokenRole::pad},
    }};
    std::unordered_map<int32_t, TokenRole> table;
    for (const auto& [id, role] : specials) {
        if (id != LLAMA_TOKEN_NULL) {
            table[id] = role;
        }
    }
    return table;
}

// The tokenizer keys that identify the tokenizer without its large per-token arrays.
bool isFingerprinted(std::string_view key)
{
    constexpr std::array<std::string_view, 4> largeArrays{"tokenizer.ggml.tokens", "tokenizer.ggml.scores",
                                                          "tokenizer.ggml.token_type", "tokenizer.ggml.merges"};
    return key.starts_with("tokenizer.ggml.") &&
           std::find(largeArrays.begin(), largeArrays.end(), key) == largeArrays.end();
}

}  // namespace

LlamaVocabIntrospector::LlamaVocabIntrospector(const llama_model* model)
    : model_(model), vocab_(llama_model_get_vocab(model)), vocabSize_(llama_vocab_n_tokens(vocab_)),
      roleByID_(makeRoleTable(vocab_))
{
}

foundation::Bytes LlamaVocabIntrospector::tokenBytes(int32_t tokenID) const
{
    return readPiece([this, tokenID](char* buffer, int32_t length) {
        return llama_token_to_piece(vocab_, tokenID, buffer, length, 0, false);
    });
}

std::string LlamaVocabIntrospector::tokenText(int32_t tokenID) const
{
    const char* text = llama_vocab_get_text(vocab_, tokenID);
    return text == nullptr ? std::string() : foundation::text::decodeUtf8Lossy(std::string_view(text));
}

TokenAttr LlamaVocabIntrospector::tokenAttr(int32_t tokenID) const
{
    return TokenAttr(static_cast<uint32_t>(llama_vocab_get_attr(vocab_, tokenID)) & TokenAttr::definedBits);
}

bool LlamaVocabIntrospector::isControl(int32_t tokenID) const { return llama_vocab_is_control(vocab_, tokenID); }

bool LlamaVocabIntrospector::isEOG(int32_t tokenID) const { return llama_vocab_is_eog(vocab_, tokenID); }

std::optional<TokenRole> LlamaVocabIntrospector::role(int32_t tokenID) const
{
    const auto found = roleByID_.find(tokenID);
    if (found == roleByID_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string LlamaVocabIntrospector::tokenizerFingerprint() const
{
    std::vector<std::pair<std::string, std::string>> metadata;
    const int32_t count = llama_model_meta_count(model_);
    for (int32_t index = 0; index < count; ++index) {
        std::string key = readText([this, index](char* buffer, size_t size) {
            return llama_model_meta_key_by_index(model_, index, buffer, size);
        });
        if (!isFingerprinted(key)) {
            continue;
        }
        std::string value = readText([this, index](char* buffer, size_t size) {
            return llama_model_meta_val_str_by_index(model_, index, buffer, size);
        });
        metadata.emplace_back(std::move(key), std::move(value));
    }
    return fingerprint(std::move(metadata));
}

foundation::Bytes LlamaVocabIntrospector::readPiece(const PieceRenderer& render)
{
    // The first attempt renders on the stack: nearly every piece fits, and a whole vocabulary
    // is read piece by piece.
    std::array<char, firstPieceBufferLength> first{};
    std::vector<char> larger;
    std::span<char> buffer(first);
    while (true) {
        const int32_t result = render(buffer.data(), static_cast<int32_t>(buffer.size()));
        if (result >= 0) {
            const size_t length = std::min(static_cast<size_t>(result), buffer.size());
            return foundation::Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        }
        const int64_t needed = -static_cast<int64_t>(result);
        if (needed <= static_cast<int64_t>(buffer.size())) {
            throw LlamaRuntimeError::generationFailed("Unable to read token bytes (code " + std::to_string(result) +
                                                      ").");
        }
        larger.assign(static_cast<size_t>(needed), 0);
        buffer = larger;
    }
}

std::string LlamaVocabIntrospector::readText(const TextReader& read)
{
    std::vector<char> buffer(firstTextBufferLength, 0);
    while (true) {
        const int32_t length = read(buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<size_t>(length) + 1 > buffer.size()) {
            buffer.assign(static_cast<size_t>(length) + 1, 0);
            continue;
        }
        return foundation::text::decodeUtf8Lossy(
            std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())));
    }
}

std::string LlamaVocabIntrospector::fingerprint(std::vector<std::pair<std::string, std::string>> metadata)
{
    std::erase_if(metadata, [](const auto& pair) { return !isFingerprinted(pair.first); });
    std::sort(metadata.begin(), metadata.end());
    foundation::crypto::Sha256Hasher hasher;
    for (const auto& [key, value] : metadata) {
        hasher.update(key);
        hasher.update("=");
        hasher.update(value);
        hasher.update("\n");
    }
    return foundation::crypto::hexEncoded(hasher.finish());
}

}  // namespace quillora
