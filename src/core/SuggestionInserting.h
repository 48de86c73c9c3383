#pragma once

#include <optional>
#include <string>

#include "core/FocusedInputContext.h"
#include "core/SuggestionInsertionPlan.h"

namespace quillora {

// Writes accepted text into the focused field. Main thread only.
class SuggestionInserting {
public:
    virtual ~SuggestionInserting() = default;

    // Why the last insertion failed. Set by the inserter when an insertion fails, and by the
    // coordinator when it could not make an insertion plan.
    std::optional<std::string> lastErrorMessage;

    // Carries out the plan for the field the insertion is meant for (its process and
    // selection); true when the text was inserted, otherwise lastErrorMessage says why.
    virtual bool insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& context) = 0;
};

}  // namespace quillora
