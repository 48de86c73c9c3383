#include "menubar/guidance/PermissionOverlayContentView.h"

#include "menubar/PermissionPresentation.h"

namespace quillora {

std::string PermissionOverlayContentView::instructionText(QuilloraPermissionKind permission,
                                                          const PermissionHostApp& hostApp)
{
    return "Move the access card into System Settings, then enable " +
           std::string(permissionPresentation(permission).title) + " for " + hostApp.displayName + ".";
}

PermissionOverlayContentView::Appearance PermissionOverlayContentView::appearance(ColorScheme scheme)
{
    using enum MenuNamedColor;
    if (scheme == ColorScheme::dark) {
        return {{{{white, 0.08}, {pink, 0.06}, {black, 0.15}}}, {white, 0.24}, {white, 0.10}, {white, 0.15}};
    }
    return {{{{white, 0.32}, {pink, 0.03}, {black, 0.03}}}, {black, 0.15}, {white, 0.65}, {black, 0.08}};
}

}  // namespace quillora
