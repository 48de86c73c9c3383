#pragma once

// Constrained requests shared by the keystroke tests of the runtime core.

#include "local_models/RuntimeCoreTesting.h"

#include <optional>
#include <string>
#include <vector>

namespace quillora::testing {

struct ConstrainedCase {
    const char* name;
    const char* tokenizer;
    std::string prompt;
    std::optional<std::string> typed;
    std::string after;
    bool fillInMiddle;
    SuggestionContextMode mode;
    int64_t topK;
    double minP;
    int64_t maxPredictionTokens;
};

inline const std::vector<ConstrainedCase>& constrainedCases()
{
    static const std::vector<ConstrainedCase> cases = {
        {"plain", "llama-spm", "Dear Anna,\nthanks for the", std::nullopt, "", false,
         SuggestionContextMode::generalWriting, 20, 0.0, 6},
        {"typed prefix", "llama-spm", "Let me know when you are fr", "fr", "", false, SuggestionContextMode::emailReply,
         20, 0.0, 6},
        {"text after the caret", "llama-spm", "I will send the", std::nullopt, " report tomorrow morning", false,
         SuggestionContextMode::chatMessage, 40, 0.0, 5},
        {"capitalised word", "llama-spm", "We met with Pe", "Pe", " and the team", false,
         SuggestionContextMode::generalWriting, 2, 0.0, 5},
        {"code", "llama-spm", "for (int index = 0; index <", std::nullopt, ") {", false,
         SuggestionContextMode::codeEditor, 20, 0.05, 6},
        {"fill in the middle", "starcoder", "def total(values):\n    return su", "su", "(values)\n", true,
         SuggestionContextMode::codeEditor, 20, 0.0, 6},
    };
    return cases;
}

inline LlamaGenerationOptions constrainedOptions(const ConstrainedCase& c)
{
    LlamaGenerationOptions options = testOptions();
    options.sampling.constrainedDecodingEnabled = true;
    options.sampling.temperature = 0.1;
    options.sampling.topK = c.topK;
    options.sampling.minP = c.minP;
    options.sampling.maxPredictionTokens = c.maxPredictionTokens;
    options.sampling.requiredPrefix = c.typed;
    options.sampling.contextMode = c.mode;
    options.beforeCursorText = c.prompt;
    options.afterCursorText = c.after;
    options.sampling.noRepeatNGramSize = 3;
    if (c.fillInMiddle) {
        options.sampling.fillInMiddleContext = LlamaFillInMiddleContext{c.prompt, c.after};
    }
    return options;
}

}  // namespace quillora::testing
