#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// A side text that competes for a shared token budget (allocatePromptBudget), limited in
// characters (user-perceived characters).
struct PromptSection {
    enum class Truncation {
        preserveStart,
        preserveEnd,
    };

    std::string name;
    std::string content;
    // Higher is served first.
    int64_t priority = 0;
    // A section that would keep fewer characters is dropped.
    int64_t minChars = 0;
    int64_t maxChars = 0;
    // Which end of the text is kept when it must be cut.
    Truncation truncation = Truncation::preserveStart;

    bool operator==(const PromptSection&) const = default;
};

}  // namespace quillora
