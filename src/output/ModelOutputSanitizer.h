#pragma once

// The one cleaning step every engine applies to raw model text before it may be shown at
// the caret: chat-template tokens, hidden reasoning, echoed prompts and labels, markdown
// decoration, list bullets, wrapping quotes and assistant preambles are removed, the text is
// fitted to the text around the caret, and a reason is given when nothing showable remains.
// Pure and re-entrant; engines call it from their own threads at the same time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SuggestionRequest.h"
#include "core/SuggestionSuppressionReason.h"

namespace quillora {

struct SanitizedCompletion {
    // Empty whenever a reason is set.
    std::string text{};
    std::optional<SuggestionSuppressionReason> reason{};

    bool operator==(const SanitizedCompletion&) const = default;
};

// The raw text of one generation cleaned for display. `echoTexts` are texts the model may
// have repeated at the start of its answer (the user prompt an instruction-following engine
// sent); the request's own prompt is always tried first.
SanitizedCompletion sanitizedCompletion(std::string_view rawText, const SuggestionRequest& request,
                                        const std::vector<std::string>& echoTexts = {});

// True when the text opens like a chat answer ("As an AI", "Sure, here", "Here's a draft",
// "I can help") rather than like a continuation.
bool startsWithAssistantPreamble(std::string_view text);

}  // namespace quillora
