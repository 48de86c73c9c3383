#pragma once

#include <cstdint>
#include <string>

#include "prompting/QuilloraPromptTruncationMode.h"

namespace quillora {

// One named block of a prompt with the parameters that fit it into the token budget.
struct QuilloraPromptSection {
    std::string name;
    // The budget passes replace it with shorter texts.
    std::string content;
    // Higher is more important.
    int64_t priority = 0;
    // Carried with the section; no budget pass reads it.
    int64_t minBudget = 0;
    // The most tokens the section keeps when the budget is shared out.
    int64_t maxBudget = 0;
    QuilloraPromptTruncationMode truncationMode = QuilloraPromptTruncationMode::none;

    bool operator==(const QuilloraPromptSection&) const = default;
};

}  // namespace quillora
