#pragma once

#include "foundation/Task.h"

#include <string>

namespace quillora {

// Condenses the text read from a screenshot into a short summary for prompt context.
class VisualContextSummarizing {
public:
    virtual ~VisualContextSummarizing() = default;
    // The summary of `screenText`, read from a window of `applicationName`. Awaited on the main
    // thread; may throw.
    virtual foundation::Task<std::string> summarize(std::string screenText, std::string applicationName) = 0;
};

}  // namespace quillora
