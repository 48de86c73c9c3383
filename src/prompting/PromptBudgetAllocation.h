#pragma once

// Sharing one budget of tokens among side texts before a request is assembled. Each text
// converts the tokens it may use into characters with its own ratio of characters to tokens.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Task.h"
#include "prompting/PromptSection.h"

namespace quillora {

using PromptTokenCounter = std::function<int64_t(std::string_view text)>;
using AsyncPromptTokenCounter = std::function<foundation::Task<int64_t>(std::string text)>;
// A count that may not be known; none for a text it cannot count now.
using PartialPromptTokenCounter = std::function<std::optional<int64_t>(std::string_view text)>;

// Serves the sections highest priority first (equal priorities in input order) while budget
// remains. A section may keep floor(characters / max(tokens, 1) x remaining) characters, at
// most its maxChars; it is dropped when that is below its minChars or when its kept text,
// trimmed of whitespace and line breaks, is empty. Otherwise the trimmed text's tokens are
// spent. Returns the kept sections, each with its kept text as content, in input order; a
// budget of 0 or less keeps nothing.
std::vector<PromptSection> allocatePromptBudget(const std::vector<PromptSection>& sections, int64_t budget,
                                                const PromptTokenCounter& tokenCount);

// The same allocation with a counter that may not know a count: none as soon as a count the
// allocation needs is not known.
std::optional<std::vector<PromptSection>> allocatePromptBudgetIfCounted(const std::vector<PromptSection>& sections,
                                                                        int64_t budget,
                                                                        const PartialPromptTokenCounter& tokenCount);

// The same allocation with a counter that is awaited at every count. Runs as a task on the
// current main executor.
foundation::Task<std::vector<PromptSection>> allocatePromptBudgetAsync(std::vector<PromptSection> sections,
                                                                       int64_t budget,
                                                                       AsyncPromptTokenCounter tokenCount);

}  // namespace quillora
