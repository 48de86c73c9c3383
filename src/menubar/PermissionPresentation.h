#pragma once

#include <array>
#include <string_view>

#include "app/QuilloraPermissionKind.h"

namespace quillora {

// What a permission card shows for a permission; the menus and the overlay panel use the same
// titles.
struct PermissionPresentation {
    std::string_view title;
    std::string_view description;
    // The name of the symbol drawn as the card's icon.
    std::string_view symbol;

    bool operator==(const PermissionPresentation&) const = default;
};

constexpr PermissionPresentation permissionPresentation(QuilloraPermissionKind kind)
{
    switch (kind) {
    case QuilloraPermissionKind::accessibility:
        return {"Accessibility", "Read text fields and caret position.", "accessibility"};
    case QuilloraPermissionKind::inputMonitoring:
        return {"Keyboard access", "Detect typing and accept suggestions.", "keyboard.fill"};
    case QuilloraPermissionKind::screenRecording:
        return {"Screen access", "Optional screen-aware context for supported fields.",
                "rectangle.dashed.badge.record"};
    }
    return {};
}

// The permissions autocomplete cannot work without, in the order every list shows them. Screen
// access is optional and never blocks anything.
inline constexpr std::array<QuilloraPermissionKind, 2> requiredMenuPermissions{
    QuilloraPermissionKind::accessibility,
    QuilloraPermissionKind::inputMonitoring,
};

}  // namespace quillora
