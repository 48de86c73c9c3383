#include "platform/linux/X11ClientWindows.h"

#include <algorithm>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace quillora::platform {

bool X11ClientWindows::hasWindowManager()
{
    const auto check = display_.readWindow(display_.rootWindow(), "_NET_SUPPORTING_WM_CHECK");
    return check && *check != 0 && display_.readWindow(*check, "_NET_SUPPORTING_WM_CHECK") == check;
}

std::vector<XWindowId> X11ClientWindows::frontToBack()
{
    std::vector<XWindowId> windows;
    if (hasWindowManager()) {
        windows = display_.readWindows(display_.rootWindow(), "_NET_CLIENT_LIST_STACKING").value_or(windows);
    } else {
        Window* children = nullptr;
        unsigned int count = 0;
        display_.trap([&](Display* native) {
            Window root = 0;
            Window parent = 0;
            XQueryTree(native, display_.rootWindow(), &root, &parent, &children, &count);
        });
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes{};
            const bool read =
                display_.trap([&](Display* native) { XGetWindowAttributes(native, children[index], &attributes); });
            if (read && attributes.map_state != IsUnmapped && !attributes.override_redirect &&
                attributes.c_class == InputOutput) {
                windows.push_back(children[index]);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    // Both lists run bottom to top.
    std::ranges::reverse(windows);
    return windows;
}

std::optional<XWindowId> X11ClientWindows::topLevelAncestor(XWindowId window)
{
    while (window != 0 && window != display_.rootWindow()) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!display_.trap([&](Display* native) { XQueryTree(native, window, &root, &parent, &children, &count); })) {
            return std::nullopt;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == display_.rootWindow()) {
            return window;
        }
        window = parent;
    }
    return std::nullopt;
}

std::optional<XWindowId> X11ClientWindows::activeWindow()
{
    if (hasWindowManager()) {
        const auto active = display_.readWindow(display_.rootWindow(), "_NET_ACTIVE_WINDOW");
        return active && *active != 0 ? active : std::nullopt;
    }
    Window focus = 0;
    int revert = 0;
    if (!display_.trap([&](Display* native) { XGetInputFocus(native, &focus, &revert); })) {
        return std::nullopt;
    }
    // None and PointerRoot name no window.
    if (focus == None || focus == PointerRoot) {
        return std::nullopt;
    }
    return topLevelAncestor(focus);
}

std::optional<ProcessIdentifier> X11ClientWindows::owner(XWindowId window)
{
    if (const auto pid = display_.readCardinal(window, "_NET_WM_PID"); pid && *pid > 0) {
        return static_cast<ProcessIdentifier>(*pid);
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!display_.isConnected() || !XResQueryExtension(display_.native(), &eventBase, &errorBase)) {
        return std::nullopt;
    }
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<ProcessIdentifier> result;
    display_.trap([&](Display* native) { XResQueryClientIds(native, 1, &spec, &count, &values); });
    for (long index = 0; index < count && !result; ++index) {
        if (const pid_t pid = XResGetClientPid(&values[index]); pid > 0) {
            result = static_cast<ProcessIdentifier>(pid);
        }
    }
    if (values != nullptr) {
        XResClientIdsDestroy(count, values);
    }
    return result;
}

std::optional<XPixelRect> X11ClientWindows::frame(XWindowId window)
{
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    const bool read = display_.trap([&](Display* native) {
        Window child = 0;
        XGetWindowAttributes(native, window, &attributes);
        XTranslateCoordinates(native, window, display_.rootWindow(), 0, 0, &x, &y, &child);
    });
    if (!read) {
        return std::nullopt;
    }
    XPixelRect rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                    static_cast<double>(attributes.height)};
    // left, right, top, bottom
    if (const auto extents = display_.readCardinals(window, "_NET_FRAME_EXTENTS"); extents && extents->size() == 4) {
        rect.x -= (*extents)[0];
        rect.y -= (*extents)[2];
        rect.width += (*extents)[0] + (*extents)[1];
        rect.height += (*extents)[2] + (*extents)[3];
    }
    return rect;
}

bool X11ClientWindows::isMapped(XWindowId window)
{
    XWindowAttributes attributes{};
    return display_.trap([&](Display* native) { XGetWindowAttributes(native, window, &attributes); }) &&
           attributes.map_state == IsViewable;
}

bool X11ClientWindows::hasState(XWindowId window, const char* state)
{
    const auto states = display_.readAtoms(window, "_NET_WM_STATE");
    return states && std::ranges::find(*states, display_.atom(state)) != states->end();
}

bool X11ClientWindows::hasType(XWindowId window, const char* type)
{
    const auto types = display_.readAtoms(window, "_NET_WM_WINDOW_TYPE");
    return types && std::ranges::find(*types, display_.atom(type)) != types->end();
}

}  // namespace quillora::platform
