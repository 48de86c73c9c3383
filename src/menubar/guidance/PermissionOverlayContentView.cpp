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

std::array<std::string, 3> PermissionOverlayContentView::steps(QuilloraPermissionKind permission,
                                                               const PermissionHostApp& hostApp)
{
    // Without a prompt or a list, the steps say what the session lacks and where the user
    // changes that: the accessibility bus is a package and a new session away, key and screen
    // access an X11 session away.
    constexpr const char* x11Session = "Sign out, choose an X11 (Xorg) session at the login screen, and sign in.";
    switch (permission) {
    case QuilloraPermissionKind::accessibility:
        return {hostApp.displayName + " asked this session's accessibility bus to turn on; none answered.",
                "Install at-spi2-core, then sign out and in so the session starts the bus.",
                "Ask for access here again, then restart the apps that were already open."};
    case QuilloraPermissionKind::inputMonitoring:
        return {"X11 gives key access without a prompt; this session's display gives none.", x11Session,
                hostApp.displayName + " then reads keys at once: there is no list to add it to."};
    case QuilloraPermissionKind::screenRecording:
        return {"X11 gives screen access without a prompt; this session's display gives none.", x11Session,
                "Screen access is optional: autocomplete works without it."};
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
