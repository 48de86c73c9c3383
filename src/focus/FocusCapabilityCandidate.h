#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// One element near the focus as the snapshot resolver judged it.
struct FocusCapabilityCandidate {
    std::string elementIdentifier;
    std::string role;
    std::optional<std::string> subrole;
    // The resolver's bonus for editing hints.
    std::int64_t editableHintScore = 0;
    // The element is clearly editable.
    bool hasStrongEditabilitySignal = false;
    // The role never takes text.
    bool isKnownReadOnlyRole = false;
    // The text around the caret could be read.
    bool hasTextValue = false;
    bool hasSelectionRange = false;
    bool hasCaretBounds = false;
    bool isSecure = false;

    bool operator==(const FocusCapabilityCandidate&) const = default;
};

}  // namespace quillora
