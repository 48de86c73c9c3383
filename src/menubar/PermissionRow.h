#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Geometry.h"

namespace quillora {

// A permission the application needs, with its status and, while it is missing, a Grant button
// that hands the button's measured screen frame to its action. The frame starts as the zero
// rectangle; a frame without width or height (never measured, or collapsed) is handed on as no
// frame, any other exactly as measured.
struct PermissionRow {
    static constexpr std::string_view grantedSymbol = "checkmark.circle.fill";
    static constexpr std::string_view missingSymbol = "xmark.circle";
    static constexpr std::string_view grantTitle = "Grant";

    std::string title{};
    bool granted = false;
    std::function<void(std::optional<foundation::Rect>)> action{};
    foundation::Rect actionButtonFrame{};

    // The Grant button was clicked.
    void grant() const
    {
        if (!action) {
            return;
        }
        action(actionButtonFrame.isEmpty() ? std::nullopt : std::optional(actionButtonFrame));
    }
};

}  // namespace quillora
