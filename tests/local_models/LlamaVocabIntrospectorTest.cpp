#include "local_models/LlamaVocabIntrospector.h"

#include <gguf.h>
#include <gtest/gtest.h>
#include <llama.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Crypto.h"
#include "local_models/LlamaRuntimeError.h"
#include "support/LoadedLlamaModel.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::utf8Bytes;
using testing::loadLlamaModel;
using testing::TemporaryDirectory;
using testing::vocabularyPath;
using Roles = std::unordered_map<int32_t, TokenRole>;

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
using GgufPointer = std::unique_ptr<gguf_context, GgufDeleter>;

// A copy of a vocabulary file whose metadata `edit` has changed.
std::filesystem::path editedVocabulary(const std::string& tokenizer, const std::filesystem::path& destination,
                                       const std::function<void(gguf_context*)>& edit)
{
    GgufPointer source(gguf_init_from_file(vocabularyPath(tokenizer).c_str(), {true, nullptr}));
    if (!source) {
        throw std::runtime_error("cannot read vocabulary " + tokenizer);
    }
    GgufPointer edited(gguf_init_empty());
    gguf_set_kv(edited.get(), source.get());
    edit(edited.get());
    if (!gguf_write_to_file(edited.get(), destination.c_str(), false)) {
        throw std::runtime_error("cannot write " + destination.string());
    }
    return destination;
}

// Sets a scalar key again, which moves it to the end of the file's metadata.
void moveToEnd(gguf_context* context, const std::string& key)
{
    const int64_t id = gguf_find_key(context, key.c_str());
    switch (gguf_get_kv_type(context, id)) {
    case GGUF_TYPE_STRING:
        gguf_set_val_str(context, key.c_str(), std::string(gguf_get_val_str(context, id)).c_str());
        break;
    case GGUF_TYPE_UINT32: gguf_set_val_u32(context, key.c_str(), gguf_get_val_u32(context, id)); break;
    case GGUF_TYPE_INT32: gguf_set_val_i32(context, key.c_str(), gguf_get_val_i32(context, id)); break;
    case GGUF_TYPE_BOOL: gguf_set_val_bool(context, key.c_str(), gguf_get_val_bool(context, id)); break;
    default: break;
    }
}

// The tokenizer's scalar keys, stored again in reverse order after every other key.
void reverseTokenizerKeys(gguf_context* context)
{
    std::vector<std::string> keys;
    for (int64_t id = 0; id < gguf_get_n_kv(context); ++id) {
        const std::string key = gguf_get_key(context, id);
        if (key.starts_with("tokenizer.ggml.")) {
            keys.push_back(key);
        }
    }
    std::reverse(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        moveToEnd(context, key);
    }
}

void renameToken(gguf_context* context, size_t index, const std::string& text)
{
    const int64_t id = gguf_find_key(context, "tokenizer.ggml.tokens");
    std::vector<std::string> tokens;
    for (size_t i = 0; i < gguf_get_arr_n(context, id); ++i) {
        tokens.emplace_back(gguf_get_arr_str(context, id, i));
    }
    tokens.at(index) = text;
    std::vector<const char*> pointers;
    for (const std::string& token : tokens) {
        pointers.push_back(token.c_str());
    }
    gguf_set_arr_str(context, "tokenizer.ggml.tokens", pointers.data(), pointers.size());
}

std::string fingerprintOf(const std::filesystem::path& path)
{
    const auto model = loadLlamaModel(path);
    return LlamaVocabIntrospector(model.get()).tokenizerFingerprint();
}

// The piece as llama.cpp renders it into a buffer that is always large enough.
Bytes pieceWithAmpleRoom(const llama_vocab* vocab, int32_t id)
{
    std::vector<char> buffer(4096);
    const int32_t length =
        llama_token_to_piece(vocab, id, buffer.data(), static_cast<int32_t>(buffer.size()), 0, false);
    EXPECT_GE(length, 0) << id;
    return Bytes(buffer.begin(), buffer.begin() + std::max(length, 0));
}

TEST(LlamaVocabIntrospector, AnswersForASentencePieceVocabulary)
{
    const auto model = loadLlamaModel(vocabularyPath("llama-spm"));
    const LlamaVocabIntrospector vocabulary(model.get());
    EXPECT_EQ(vocabulary.model(), model.get());
    EXPECT_EQ(vocabulary.vocab(), llama_model_get_vocab(model.get()));
    EXPECT_EQ(vocabulary.vocabSize(), 32000);

    struct Case {
        int32_t id;
        std::string bytes;
        std::string text;
        TokenAttr attr;
        std::optional<TokenRole> role;
        bool isControl;
        bool isEOG;
    };
    const Case cases[] = {
        {0, "", "<unk>", TokenAttr::unknown, std::nullopt, false, false},
        {1, "", "<s>", TokenAttr::control, TokenRole::bos, true, false},
        {2, "", "</s>", TokenAttr::control, TokenRole::eos, true, true},
        {13, "\n", "<0x0A>", TokenAttr::byte, TokenRole::nl, false, false},
        {278, " the", "\xE2\x96\x81the", TokenAttr::normal, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        const TokenizerProbe expected{.tokenID = c.id,
                                      .bytes = utf8Bytes(c.bytes),
                                      .attr = c.attr,
                                      .role = c.role,
                                      .isControl = c.isControl,
                                      .isEOG = c.isEOG};
        EXPECT_EQ(vocabulary.probe(c.id), expected) << c.id;
        EXPECT_EQ(vocabulary.tokenText(c.id), c.text) << c.id;
        EXPECT_EQ(vocabulary.tokenBytes(c.id), vocabulary.tokenBytes(c.id)) << c.id;
    }
}

// Every token, short or long, comes back as llama.cpp renders it given all the room it needs.
class LlamaVocabIntrospectorPieces : public ::testing::TestWithParam<const char*> {};

TEST_P(LlamaVocabIntrospectorPieces, EveryTokenReadsAsLlamaRendersIt)
{
    const auto model = loadLlamaModel(vocabularyPath(GetParam()));
    const LlamaVocabIntrospector vocabulary(model.get());
    int64_t longPieces = 0;
    for (int32_t id = 0; id < vocabulary.vocabSize(); ++id) {
        const Bytes expected = pieceWithAmpleRoom(vocabulary.vocab(), id);
        ASSERT_EQ(vocabulary.tokenBytes(id), expected) << id;
        longPieces += expected.size() > 32 ? 1 : 0;
    }
    EXPECT_GT(longPieces, 0) << "no piece needed a second buffer";
}

INSTANTIATE_TEST_SUITE_P(Tokenizers, LlamaVocabIntrospectorPieces,
                         ::testing::Values("deepseek-coder", "starcoder", "gpt-2"), [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(LlamaVocabIntrospector, RoleTableFollowsTheOverwriteOrder)
{
    TemporaryDirectory folder;
    struct Case {
        std::string name;
        std::filesystem::path path;
        Roles roles;
    };
    const Case cases[] = {
        {"SentencePiece: no end of turn, separator or padding",
         vocabularyPath("llama-spm"),
         {{1, TokenRole::bos}, {2, TokenRole::eos}, {13, TokenRole::nl}}},
        {"end of turn on the end-of-sequence id",
         editedVocabulary("llama-spm", folder / "eot.gguf",
                          [](gguf_context* c) { gguf_set_val_u32(c, "tokenizer.ggml.eot_token_id", 2); }),
         {{1, TokenRole::bos}, {2, TokenRole::eot}, {13, TokenRole::nl}}},
        {"padding on the beginning-of-sequence id",
         editedVocabulary("llama-spm", folder / "pad.gguf",
                          [](gguf_context* c) { gguf_set_val_u32(c, "tokenizer.ggml.padding_token_id", 1); }),
         {{1, TokenRole::pad}, {2, TokenRole::eos}, {13, TokenRole::nl}}},
        {"WordPiece: separator and padding, no end of sequence or newline",
         vocabularyPath("bert-bge"),
         {{101, TokenRole::bos}, {102, TokenRole::sep}, {0, TokenRole::pad}}},
        {"one id for beginning, end and padding",
         vocabularyPath("qwen2"),
         {{151643, TokenRole::pad}, {151645, TokenRole::eot}, {198, TokenRole::nl}}},
    };
    for (const Case& c : cases) {
        const auto model = loadLlamaModel(c.path);
        const LlamaVocabIntrospector vocabulary(model.get());
        EXPECT_EQ(vocabulary.roleByID(), c.roles) << c.name;
        for (const auto& [id, role] : c.roles) {
            EXPECT_EQ(vocabulary.role(id), role) << c.name;
        }
        EXPECT_EQ(vocabulary.role(5), std::nullopt) << c.name;
    }
}

TEST(LlamaVocabIntrospector, ReadsPiecesWithTheBufferLlamaAsksFor)
{
    struct Case {
        std::vector<int32_t> answers;  // llama's answer to each call in turn
        std::vector<int32_t> lengthsAsked;
        std::optional<size_t> byteCount;  // none: the read fails
        std::string message;
    };
    const Case cases[] = {
        {{5}, {32}, 5, ""},
        {{0}, {32}, 0, ""},
        {{32}, {32}, 32, ""},
        {{-40, 40}, {32, 40}, 40, ""},
        {{-40, -50, 50}, {32, 40, 50}, 50, ""},
        {{-20}, {32}, std::nullopt, "Unable to read token bytes (code -20)."},
        {{-32}, {32}, std::nullopt, "Unable to read token bytes (code -32)."},
        {{-40, -40}, {32, 40}, std::nullopt, "Unable to read token bytes (code -40)."},
        {{-40, -12}, {32, 40}, std::nullopt, "Unable to read token bytes (code -12)."},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> asked;
        const auto render = [&](char* buffer, int32_t length) {
            const int32_t answer = c.answers.at(asked.size());
            asked.push_back(length);
            EXPECT_TRUE(std::all_of(buffer, buffer + length, [](char byte) { return byte == 0; }));
            std::fill(buffer, buffer + std::min(std::max(answer, 0), length), 'x');
            return answer;
        };
        if (c.byteCount) {
            EXPECT_EQ(LlamaVocabIntrospector::readPiece(render), Bytes(*c.byteCount, 'x')) << c.answers.front();
        } else {
            try {
                LlamaVocabIntrospector::readPiece(render);
                ADD_FAILURE() << "no error for " << c.message;
            } catch (const LlamaRuntimeError& error) {
                EXPECT_EQ(error, LlamaRuntimeError::generationFailed(c.message));
            }
        }
        EXPECT_EQ(asked, c.lengthsAsked) << c.answers.front();
    }
}

TEST(LlamaVocabIntrospector, ReadsMetadataTextsWhole)
{
    struct Case {
        std::optional<std::string> text;  // none: llama has no text at that index
        std::vector<size_t> sizesAsked;
        std::string expected;
    };
    const std::string longText = "tokenizer.ggml." + std::string(185, 'k');
    const Case cases[] = {
        {"tokenizer.ggml.model", {65}, "tokenizer.ggml.model"},
        {std::string(64, 'a'), {65}, std::string(64, 'a')},
        {std::string(65, 'b'), {65, 66}, std::string(65, 'b')},
        {longText, {65, 201}, longText},
        {std::nullopt, {65}, ""},
        {"", {65}, ""},
        {"bad \xFF byte", {65}, "bad \xEF\xBF\xBD byte"},
        {std::string("cut\0here", 8), {65}, "cut"},
    };
    for (const Case& c : cases) {
        std::vector<size_t> asked;
        const auto read = [&](char* buffer, size_t size) {
            asked.push_back(size);
            if (!c.text) {
                return -1;
            }
            const size_t written = std::min(c.text->size(), size - 1);
            std::copy_n(c.text->data(), written, buffer);
            buffer[written] = '\0';
            return static_cast<int32_t>(c.text->size());
        };
        EXPECT_EQ(LlamaVocabIntrospector::readText(read), c.expected) << c.expected;
        EXPECT_EQ(asked, c.sizesAsked) << c.expected;
    }
}

TEST(LlamaVocabIntrospector, FingerprintHashesTheSortedTokenizerKeys)
{
    using Metadata = std::vector<std::pair<std::string, std::string>>;
    const Metadata metadata{
        {"tokenizer.ggml.pre", "default"},    {"general.name", "ignored"},
        {"tokenizer.ggml.model", "llama"},    {"tokenizer.ggml.tokens", "ignored"},
        {"tokenizer.ggml.scores", "ignored"}, {"tokenizer.ggml.token_type", "ignored"},
        {"tokenizer.ggml.merges", "ignored"}, {"tokenizer.chat_template", "ignored"},
    };
    const std::string expected =
        foundation::crypto::sha256Hex("tokenizer.ggml.model=llama\ntokenizer.ggml.pre=default\n");
    EXPECT_EQ(LlamaVocabIntrospector::fingerprint(metadata), expected);
    EXPECT_EQ(LlamaVocabIntrospector::fingerprint(Metadata(metadata.rbegin(), metadata.rend())), expected);
    EXPECT_EQ(LlamaVocabIntrospector::fingerprint({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(LlamaVocabIntrospector::fingerprint({{"general.name", "x"}}), LlamaVocabIntrospector::fingerprint({}));
    EXPECT_NE(LlamaVocabIntrospector::fingerprint({{"tokenizer.ggml.pre", "other"}, {"tokenizer.ggml.model", "llama"}}),
              expected);
}

TEST(LlamaVocabIntrospector, FingerprintFollowsTheTokenizerMetadataOnly)
{
    TemporaryDirectory folder;
    const std::string original = fingerprintOf(vocabularyPath("llama-spm"));
    EXPECT_EQ(original.size(), 64u);
    EXPECT_EQ(original.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(fingerprintOf(vocabularyPath("llama-spm")), original);
    EXPECT_NE(fingerprintOf(vocabularyPath("phi-3")), original);

    const auto edited = [&](const std::string& name, const std::function<void(gguf_context*)>& edit) {
        return fingerprintOf(editedVocabulary("llama-spm", folder / name, edit));
    };
    EXPECT_EQ(edited("reordered.gguf", reverseTokenizerKeys), original);
    EXPECT_EQ(edited("renamed-token.gguf", [](gguf_context* c) { renameToken(c, 1000, "quillora-renamed"); }),
              original);
    EXPECT_EQ(edited("other-general-key.gguf", [](gguf_context* c) { gguf_set_val_str(c, "general.name", "x"); }),
              original);
    EXPECT_NE(edited("changed-value.gguf",
                     [](gguf_context* c) { gguf_set_val_bool(c, "tokenizer.ggml.add_bos_token", false); }),
              original);

    // Keys and values that differ only past their first 64 bytes still tell files apart.
    const std::string longKey = "tokenizer.ggml.quillora_" + std::string(60, 'k');
    const auto withLongEntry = [&](const std::string& name, const std::string& key, const std::string& value) {
        return edited(name, [&](gguf_context* c) { gguf_set_val_str(c, key.c_str(), value.c_str()); });
    };
    const std::string longValue(100, 'v');
    const std::string reference = withLongEntry("long-a.gguf", longKey + "a", longValue);
    EXPECT_NE(reference, original);
    EXPECT_NE(withLongEntry("long-b.gguf", longKey + "b", longValue), reference);
    EXPECT_NE(withLongEntry("long-c.gguf", longKey + "a", longValue + "c"), reference);
    EXPECT_EQ(withLongEntry("long-a-again.gguf", longKey + "a", longValue), reference);
}

TEST(LlamaVocabIntrospector, AnswersTheSameWithTheWeightsLoaded)
{
    TemporaryDirectory folder;
    testing::buildTestModel(vocabularyPath("llama-spm"), folder / "model.gguf");
    const auto vocabularyOnly = loadLlamaModel(vocabularyPath("llama-spm"));
    const auto whole = loadLlamaModel(folder / "model.gguf", false);
    const LlamaVocabIntrospector expected(vocabularyOnly.get());
    const LlamaVocabIntrospector vocabulary(whole.get());

    EXPECT_EQ(vocabulary.tokenizerFingerprint(), expected.tokenizerFingerprint());
    EXPECT_EQ(vocabulary.roleByID(), expected.roleByID());
    ASSERT_EQ(vocabulary.vocabSize(), expected.vocabSize());
    for (int32_t id = 0; id < vocabulary.vocabSize(); ++id) {
        ASSERT_EQ(vocabulary.probe(id), expected.probe(id)) << id;
    }
}

}  // namespace
}  // namespace quillora
