#include "platform/linux/X11ClientWindows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>

namespace quillora::platform {

namespace {

xcb_window_t xcbWindow(XWindowId window) { return static_cast<xcb_window_t>(window); }

}  // namespace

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
    } else if (display_.isConnected()) {
        xcb_connection_t* connection = display_.connection();
        const auto tree =
            display_.await(xcb_query_tree(connection, xcbWindow(display_.rootWindow())), xcb_query_tree_reply);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            // Every child asked about before the first answer is awaited: one round trip.
            std::vector<xcb_get_window_attributes_cookie_t> asked;
            for (int index = 0; index < count; ++index) {
                asked.push_back(xcb_get_window_attributes(connection, children[index]));
            }
            for (int index = 0; index < count; ++index) {
                const auto attributes = display_.await(asked[index], xcb_get_window_attributes_reply);
                if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED && !attributes->override_redirect &&
                    attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
                    windows.push_back(children[index]);
                }
            }
        }
    }
    // Both lists run bottom to top.
    std::ranges::reverse(windows);
    return windows;
}

std::optional<XWindowId> X11ClientWindows::topLevelAncestor(XWindowId window)
{
    while (window != 0 && window != display_.rootWindow()) {
        const auto tree =
            display_.await(xcb_query_tree(display_.connection(), xcbWindow(window)), xcb_query_tree_reply);
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == display_.rootWindow()) {
            return window;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<XWindowId> X11ClientWindows::activeWindow()
{
    if (hasWindowManager()) {
        const auto active = display_.readWindow(display_.rootWindow(), "_NET_ACTIVE_WINDOW");
        return active && *active != 0 ? active : std::nullopt;
    }
    if (!display_.isConnected()) {
        return std::nullopt;
    }
    const auto focus = display_.await(xcb_get_input_focus(display_.connection()), xcb_get_input_focus_reply);
    // None and PointerRoot name no window.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return std::nullopt;
    }
    return topLevelAncestor(focus->focus);
}

std::optional<ProcessIdentifier> X11ClientWindows::owner(XWindowId window)
{
    if (const auto pid = display_.readCardinal(window, "_NET_WM_PID"); pid && *pid > 0) {
        return static_cast<ProcessIdentifier>(*pid);
    }
    if (display_.extension(xcb_res_id) == nullptr) {
        return std::nullopt;
    }
    const xcb_res_client_id_spec_t spec{xcbWindow(window), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto ids =
        display_.await(xcb_res_query_client_ids(display_.connection(), 1, &spec), xcb_res_query_client_ids_reply);
    if (!ids) {
        return std::nullopt;
    }
    for (auto each = xcb_res_query_client_ids_ids_iterator(ids.get()); each.rem > 0;
         xcb_res_client_id_value_next(&each)) {
        if ((each.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(each.data) == 1) {
            if (const auto pid = static_cast<ProcessIdentifier>(*xcb_res_client_id_value_value(each.data)); pid > 0) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

std::optional<XPixelRect> X11ClientWindows::geometry(XWindowId window)
{
    if (!display_.isConnected()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = display_.connection();
    const auto sizeCookie = xcb_get_geometry(connection, xcbWindow(window));
    const auto placeCookie =
        xcb_translate_coordinates(connection, xcbWindow(window), xcbWindow(display_.rootWindow()), 0, 0);
    const auto size = display_.await(sizeCookie, xcb_get_geometry_reply);
    const auto place = display_.await(placeCookie, xcb_translate_coordinates_reply);
    if (!size || !place) {
        return std::nullopt;
    }
    return XPixelRect{static_cast<double>(place->dst_x), static_cast<double>(place->dst_y),
                      static_cast<double>(size->width), static_cast<double>(size->height)};
}

std::optional<XPixelRect> X11ClientWindows::frame(XWindowId window)
{
    std::optional<XPixelRect> rect = geometry(window);
    if (!rect) {
        return std::nullopt;
    }
    // left, right, top, bottom
    if (const auto extents = display_.readCardinals(window, "_NET_FRAME_EXTENTS"); extents && extents->size() == 4) {
        rect->x -= (*extents)[0];
        rect->y -= (*extents)[2];
        rect->width += (*extents)[0] + (*extents)[1];
        rect->height += (*extents)[2] + (*extents)[3];
    }
    return rect;
}

bool X11ClientWindows::isMapped(XWindowId window)
{
    if (!display_.isConnected()) {
        return false;
    }
    const auto attributes = display_.await(xcb_get_window_attributes(display_.connection(), xcbWindow(window)),
                                           xcb_get_window_attributes_reply);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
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
