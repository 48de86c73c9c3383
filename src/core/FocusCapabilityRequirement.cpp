#include "core/FocusCapabilityRequirement.h"

#include "foundation/Text.h"

namespace quillora {

std::string_view title(FocusCapabilityRequirement requirement)
{
    switch (requirement) {
    case FocusCapabilityRequirement::textValue: return "Text value";
    case FocusCapabilityRequirement::selectionRange: return "Selection range";
    case FocusCapabilityRequirement::caretBounds: return "Caret bounds";
    case FocusCapabilityRequirement::editableTarget: return "Editable target";
    }
    return {};
}

std::string missingMessage(FocusCapabilityRequirement requirement)
{
    return "Missing " + foundation::text::lowercased(title(requirement)) + ".";
}

}  // namespace quillora
