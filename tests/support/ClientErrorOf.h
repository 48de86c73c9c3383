#pragma once

#include <optional>

#include "core/SuggestionClientError.h"
#include "core/SuggestionResult.h"
#include "foundation/Task.h"

namespace quillora::testing {

// The SuggestionClientError a finished engine call failed with; none when it succeeded (any
// other error propagates, failing the test).
inline std::optional<SuggestionClientError> clientErrorOf(const foundation::Task<SuggestionResult>& call)
{
    try {
        call.value();
    } catch (const SuggestionClientError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace quillora::testing
