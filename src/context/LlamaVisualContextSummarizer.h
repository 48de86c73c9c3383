#pragma once

#include "context/VisualContextSummarizing.h"
#include "local_models/LlamaRuntimeManaging.h"

#include <memory>
#include <string>
#include <string_view>

namespace quillora {

// Condenses screen text into a short summary with the local model: at most 80 tokens at
// temperature 0, abandoned after 3 seconds. Every failure gives "" (never throws).
class LlamaVisualContextSummarizer final : public VisualContextSummarizing {
public:
    explicit LlamaVisualContextSummarizer(std::shared_ptr<LlamaRuntimeManaging> runtimeManager);

    foundation::Task<std::string> summarize(std::string screenText, std::string applicationName) override;

    // The prompt for the screen text of the application, repeated lines removed.
    static std::string prompt(std::string_view screenText, std::string_view applicationName);
    // The text without a line equal (blanks trimmed) to the last non-blank line before it.
    static std::string withoutRepeatedLines(std::string_view text);
    // The trimmed non-empty lines up to the end of the first block that the model repeated
    // right after itself.
    static std::string cleanedSummary(std::string_view summary);

private:
    static foundation::Task<std::string> run(std::shared_ptr<LlamaRuntimeManaging> runtimeManager, std::string prompt);
    static foundation::Task<void> cancelAfterTimeout(foundation::Task<std::string> work);

    const std::shared_ptr<LlamaRuntimeManaging> runtimeManager_;
};

}  // namespace quillora
