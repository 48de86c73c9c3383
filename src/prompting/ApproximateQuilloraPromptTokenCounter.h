#pragma once

// The approximate token count that stands in for a model's tokenizer in every prompt budget,
// so that budgets are the same for every engine and need no loaded model, and the cuts of a
// text to a token budget. Pure functions of their arguments; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "prompting/QuilloraPromptTokenCounting.h"
#include "prompting/QuilloraPromptTruncationMode.h"

namespace quillora {

// The text is split into runs at separators (a character whose first scalar is White_Space
// or punctuation; symbols are not separators), and each run of n characters counts
// max(round(n / 4), 1) with halves rounded up: "Hello, world!" counts 2. Never negative.
int64_t estimatedTokenCount(std::string_view text);

// The longest leading (trailing) part of the text, in whole characters, whose estimated
// count is at most the budget (for a budget of 0 that is the separators at that end, for a
// negative budget the empty text). No marker is added and nothing is trimmed.
std::string truncatePreservingStart(std::string_view text, int64_t tokenBudget);
std::string truncatePreservingEnd(std::string_view text, int64_t tokenBudget);

// The cut a truncation mode asks for: `none` keeps the text whatever the budget; any other
// mode gives the empty text for a budget below 1, the text itself when it fits, and else
// the end (preserveEnd) or the start (preserveStart, hard) that fits.
std::string truncate(std::string_view text, int64_t tokenBudget, QuilloraPromptTruncationMode mode);

// The token counter that prompt builders are given: estimatedTokenCount.
class ApproximateQuilloraPromptTokenCounter final : public QuilloraPromptTokenCounting {
public:
    int64_t tokenCount(std::string_view text) const override { return estimatedTokenCount(text); }
};

}  // namespace quillora
