#pragma once

#include <cstdint>
#include <string_view>

namespace quillora {

// Measures a text in the tokens that prompt budgets are expressed in.
class QuilloraPromptTokenCounting {
public:
    virtual ~QuilloraPromptTokenCounting() = default;

    virtual int64_t tokenCount(std::string_view text) const = 0;
};

}  // namespace quillora
