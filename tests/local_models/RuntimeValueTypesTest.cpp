#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "core/RuntimeBootstrapState.h"
#include "core/RuntimeModelOption.h"
#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/RuntimeModelSelection.h"

namespace quillora {
namespace {

std::vector<RuntimeModelOption> options(std::initializer_list<const char*> names)
{
    std::vector<RuntimeModelOption> result;
    for (const char* name : names) {
        result.push_back({name, std::filesystem::path("/models") / name});
    }
    return result;
}

using Name = std::optional<std::string>;

TEST(LlamaRuntimeErrorTest, DescriptionIsTheCarriedMessageOrTheCancellationText)
{
    EXPECT_EQ(LlamaRuntimeError::unavailable("No model is loaded.").message(), "No model is loaded.");
    EXPECT_STREQ(LlamaRuntimeError::generationFailed("Decode failed.").what(), "Decode failed.");
    EXPECT_EQ(LlamaRuntimeError::cancelled().message(), "Runtime work was cancelled.");
    EXPECT_EQ(LlamaRuntimeError::cancelled().kind(), LlamaRuntimeError::Kind::cancelled);
    // Equal only with the same case and message.
    EXPECT_EQ(LlamaRuntimeError::unavailable("a"), LlamaRuntimeError::unavailable("a"));
    EXPECT_NE(LlamaRuntimeError::unavailable("a"), LlamaRuntimeError::generationFailed("a"));
    EXPECT_NE(LlamaRuntimeError::unavailable("a"), LlamaRuntimeError::unavailable("b"));
}

TEST(RuntimeBootstrapStateTest, CasesCarryTheirMessagesAndDefaultToIdle)
{
    EXPECT_EQ(RuntimeBootstrapState{}, RuntimeBootstrapState::idle());
    EXPECT_EQ(RuntimeBootstrapState::idle().message(), "");
    const auto ready = RuntimeBootstrapState::ready("Loaded model");
    EXPECT_EQ(ready.kind(), RuntimeBootstrapState::Kind::ready);
    EXPECT_EQ(ready.message(), "Loaded model");
    EXPECT_NE(ready, RuntimeBootstrapState::loading("Loaded model"));
    EXPECT_NE(ready, RuntimeBootstrapState::ready("Loaded other"));
}

TEST(RuntimeModelOptionTest, SameNameInOtherFolderSharesIdentityButIsNotEqual)
{
    const RuntimeModelOption a{"m.gguf", "/one/m.gguf"};
    const RuntimeModelOption b{"m.gguf", "/two/m.gguf"};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    const std::unordered_set<RuntimeModelOption> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(LlamaGenerationOptionsTest, SamplingFingerprintCoversTheSamplingParametersOnly)
{
    LlamaGenerationOptions base;
    base.sampling.maxPredictionTokens = 12;
    base.sampling.temperature = 0.2;
    base.sampling.requiredPrefix = "wor";

    LlamaGenerationOptions outside = base;
    outside.beforeCursorText = "Hello";
    outside.afterCursorText = "there";
    outside.detectedLanguageCode = "en";
    outside.personalTerms = {"Quillora"};
    outside.stopAtArgmaxEOG = true;
    outside.allowsMultilineOutput = true;
    EXPECT_TRUE(base.hasSameSamplingFingerprint(outside));
    EXPECT_NE(base, outside);

    const std::vector<std::function<void(LlamaGenerationOptions&)>> changes{
        [](auto& o) { o.sampling.maxPredictionTokens = 13; },
        [](auto& o) { o.sampling.temperature = 0.3; },
        [](auto& o) { o.sampling.topK = 4; },
        [](auto& o) { o.sampling.topP = 0.9; },
        [](auto& o) { o.sampling.minP = 0.05; },
        [](auto& o) { o.sampling.repetitionPenalty = 1.1; },
        [](auto& o) { o.sampling.requiredPrefix.reset(); },
        [](auto& o) { o.sampling.noRepeatNGramSize = 3; },
        [](auto& o) { o.sampling.constrainedDecodingEnabled = true; },
        [](auto& o) {
            o.sampling.fillInMiddleContext = LlamaFillInMiddleContext{"a", "b"};
        },
        [](auto& o) { o.sampling.contextMode = SuggestionContextMode::codeEditor; },
        [](auto& o) { o.sampling.seed = 7u; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        LlamaGenerationOptions changed = base;
        changes[i](changed);
        EXPECT_FALSE(base.hasSameSamplingFingerprint(changed)) << "field " << i;
    }
}

TEST(RuntimeModelSelectionTest, StoredSelectionFallsBackToTheFirstOption)
{
    const auto installed = options({"b.gguf", "a.gguf"});
    struct Case {
        Name stored;
        std::vector<RuntimeModelOption> options;
        Name expected;
    };
    const std::vector<Case> cases{
        {"a.gguf", {}, std::nullopt},        {std::nullopt, {}, std::nullopt},
        {std::nullopt, installed, "b.gguf"}, {"a.gguf", installed, "a.gguf"},
        {"gone.gguf", installed, "b.gguf"},  {"A.gguf", installed, "b.gguf"},  // names compare case-sensitively
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveSelectedModelFilename(c.stored, c.options), c.expected) << c.stored.value_or("<none>");
    }
}

TEST(RuntimeModelSelectionTest, SelectionThenPreferredThenFirstOption)
{
    const auto installed = options({"b.gguf", "a.gguf", "c.gguf"});
    struct Case {
        Name selected;
        Name preferred;
        std::vector<RuntimeModelOption> options;
        Name expected;
    };
    const std::vector<Case> cases{
        {"a.gguf", "c.gguf", {}, std::nullopt},
        {"a.gguf", "c.gguf", installed, "a.gguf"},
        {"gone.gguf", "c.gguf", installed, "c.gguf"},
        {std::nullopt, "c.gguf", installed, "c.gguf"},
        {"gone.gguf", std::nullopt, installed, "b.gguf"},
        {"gone.gguf", "also-gone.gguf", installed, "b.gguf"},
        {std::nullopt, std::nullopt, installed, "b.gguf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveSelectedModelFilename(c.selected, c.preferred, c.options), c.expected)
            << c.selected.value_or("<none>") << " / " << c.preferred.value_or("<none>");
    }
}

TEST(RuntimeModelSelectionTest, StaleWhenLoadedOrStartingModelIsNotTheInstalledSelection)
{
    const auto installed = options({"a.gguf", "b.gguf"});
    struct Case {
        Name loaded;
        Name starting;
        Name resolved;
        std::vector<RuntimeModelOption> options;
        bool expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, installed, false},
        {std::nullopt, std::nullopt, "a.gguf", installed, false},
        {"a.gguf", std::nullopt, "a.gguf", installed, false},
        {std::nullopt, "a.gguf", "a.gguf", installed, false},
        {"a.gguf", "a.gguf", "a.gguf", installed, false},
        {"a.gguf", std::nullopt, std::nullopt, installed, true},
        {"a.gguf", std::nullopt, "b.gguf", installed, true},
        {std::nullopt, "b.gguf", "a.gguf", installed, true},
        {"a.gguf", "b.gguf", "a.gguf", installed, true},
        {"a.gguf", "b.gguf", "b.gguf", installed, true},
        {"a.gguf", std::nullopt, "a.gguf", options({"b.gguf"}), true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(runtimeSelectionIsStale(c.loaded, c.starting, c.resolved, c.options), c.expected) << "case " << i;
    }
}

}  // namespace
}  // namespace quillora
