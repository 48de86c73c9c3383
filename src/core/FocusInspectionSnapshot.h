#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/FocusCapabilityRequirement.h"

namespace quillora {

// How focus tracking chose the element: the element the application reported as focused and
// the one finally chosen among it and its neighbours, with what the best candidate lacked.
struct FocusInspectionSnapshot {
    std::string focusedElementIdentifier{};
    std::string focusedRole{};
    std::optional<std::string> focusedSubrole{};
    std::optional<std::string> resolvedElementIdentifier{};
    std::optional<std::string> resolvedRole{};
    std::optional<std::string> resolvedSubrole{};
    // In the order found.
    std::vector<FocusCapabilityRequirement> missingCapabilities{};

    bool operator==(const FocusInspectionSnapshot&) const = default;
};

}  // namespace quillora
