#pragma once

#include "core/SuggestionRequest.h"
#include "foundation/Task.h"

namespace quillora {

// An engine's ability to evaluate a prompt before the user asks for it. It is a separate
// capability: a caller holding an engine discovers it at run time,
//     if (auto prefilling = std::dynamic_pointer_cast<SpeculativePromptPrefilling>(engine)) ...
// and skips the call for an engine without it. Neither operation throws.
class SpeculativePromptPrefilling {
public:
    virtual ~SpeculativePromptPrefilling() = default;

    // Evaluates the request's prompt ahead of time so that a following generation starts warm.
    virtual foundation::Task<void> prefill(SuggestionRequest request) = 0;
    // Cancels a prefill in flight.
    virtual foundation::Task<void> cancelPrefill() = 0;
};

}  // namespace quillora
