#pragma once

#include <string>

namespace quillora {

// The two sides of the caret for a fill-in-the-middle prompt.
struct LlamaFillInMiddleContext {
    std::string prefixText;  // the text before the caret
    std::string suffixText;  // the text after the caret

    bool operator==(const LlamaFillInMiddleContext&) const = default;
};

}  // namespace quillora
