#pragma once

#include <optional>
#include <string>

#include "core/FocusCapability.h"
#include "core/FocusInspectionSnapshot.h"
#include "core/FocusedInputSnapshot.h"

namespace quillora {

// What focus tracking publishes on every change.
struct FocusSnapshot {
    // The frontmost application.
    std::string applicationName{};
    std::optional<std::string> bundleIdentifier{};
    FocusCapability capability{};
    // The field, when one was read.
    std::optional<FocusedInputSnapshot> context{};
    std::optional<FocusInspectionSnapshot> inspection{};

    bool operator==(const FocusSnapshot&) const = default;
};

}  // namespace quillora
