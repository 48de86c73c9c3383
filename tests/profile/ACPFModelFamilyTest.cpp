#include <gtest/gtest.h>

#include "profile/ACPFModelFamily.h"

namespace quillora {
namespace {

TEST(ACPFModelFamily, KnownFamiliesByFirstMatchingSubstring)
{
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Qwen3.5-0.8B-Base.i1-Q6_K.gguf", "qwen-v151936"},
        {"gemma-4-E4B.i1-Q4_K_M.gguf", "gemma-v151936"},
        {"GEMMA.gguf", "gemma-v151936"},
        {"Phi-3-mini.gguf", "phi-v151936"},
        {"graphic-model.gguf", "phi-v151936"},  // "phi" inside a longer word
        {"phi-qwen-merge.gguf", "qwen-v151936"},  // qwen is tested first
        {"gemma-phi.gguf", "gemma-v151936"},
        {"llama-3.2-1b.gguf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, family] : cases) {
        EXPECT_EQ(ACPFModelFamily::family(name, 151936), family) << name;
    }
}

TEST(ACPFModelFamily, FallbackSlugOfTheStem)
{
    const std::pair<std::string, std::string> cases[] = {
        {"gemma-4-E2B.i1-Q6_K.gguf", "gemma-4-e2b-i1-q6-k-v32000"},
        {"model.tar.gguf", "model-tar-v32000"},
        {"--Llama__3 (Instruct)--.gguf", "llama-3-instruct-v32000"},
        {"___.gguf", "model-v32000"},
        {".gguf", "gguf-v32000"},  // a leading dot starts no extension
        {"", "model-v32000"},
        {"Ünïcödé-Модель-模型.gguf", "ünïcödé-модель-模型-v32000"},
        {"Cafe\u0301 ½.gguf", "cafe\u0301-½-v32000"},  // combining marks stay, other numbers count
        {"noext", "noext-v32000"},
    };
    for (const auto& [name, family] : cases) {
        EXPECT_EQ(ACPFModelFamily::fallbackFamily(name, 32000), family) << name;
    }
}

}  // namespace
}  // namespace quillora
