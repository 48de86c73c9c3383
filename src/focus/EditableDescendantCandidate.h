#pragma once

#include "platform/AccessibilityElement.h"

#include <cstdint>

namespace quillora {

// An editable element found below a container that exposes a text-marker selection, with the
// score that ranks it among the others.
struct EditableDescendantCandidate {
    platform::AccessibilityElement element;
    std::int64_t score = 0;
    // 1 for a child of the searched container, one more per level.
    std::int64_t depth = 0;

    bool operator==(const EditableDescendantCandidate&) const = default;
};

}  // namespace quillora
