#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// One capability a usable text field must expose; stored by its case name.
enum class FocusCapabilityRequirement {
    textValue,
    selectionRange,
    caretBounds,
    editableTarget,
};

template <>
inline constexpr std::array<FocusCapabilityRequirement, 4> allCases<FocusCapabilityRequirement>{
    FocusCapabilityRequirement::textValue,
    FocusCapabilityRequirement::selectionRange,
    FocusCapabilityRequirement::caretBounds,
    FocusCapabilityRequirement::editableTarget,
};

constexpr std::string_view toRawValue(FocusCapabilityRequirement requirement)
{
    switch (requirement) {
    case FocusCapabilityRequirement::textValue: return "textValue";
    case FocusCapabilityRequirement::selectionRange: return "selectionRange";
    case FocusCapabilityRequirement::caretBounds: return "caretBounds";
    case FocusCapabilityRequirement::editableTarget: return "editableTarget";
    }
    return {};
}

// "Text value", "Selection range", "Caret bounds", "Editable target".
std::string_view title(FocusCapabilityRequirement requirement);
// "Missing " + the title lower-cased + ".", such as "Missing caret bounds.".
std::string missingMessage(FocusCapabilityRequirement requirement);

}  // namespace quillora
