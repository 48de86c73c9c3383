#include "menubar/guidance/PermissionOverlayContentView.h"

namespace quillora {

std::string PermissionOverlayContentView::instructionText(QuilloraPermissionKind permission,
                                                          const PermissionHostApp& hostApp)
{
    // This desktop has no privacy list to place the card in: the line says what to do instead.
    switch (permission) {
    case QuilloraPermissionKind::accessibility:
        return "Turn on the accessibility bus for " + hostApp.displayName + ", then restart open apps.";
    case QuilloraPermissionKind::inputMonitoring:
        return "X11 gives " + hostApp.displayName + " key access without a prompt: use an X11 session.";
    case QuilloraPermissionKind::screenRecording:
        return "X11 gives " + hostApp.displayName + " screen access unprompted: use an X11 session.";
    }
    return {};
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
