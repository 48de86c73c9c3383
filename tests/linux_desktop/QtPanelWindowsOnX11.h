#pragma once

// What the X server holds of the Qt click-through panels: their windows, shapes and stacking,
// the input focus, and a compositing manager's selection held by the test itself.
//
// Include it after Qt's and GoogleTest's headers: Xlib defines macros (None, Bool, Status) that
// they use as names.

#include "overlay/views/QtClickThroughPanels.h"
#include "platform/ClickThroughPanel.h"
#include "platform/linux/X11Display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace quillora::testing {

// Waits until the X server has carried out every request Qt made so far.
inline void syncQt()
{
    QCoreApplication::processEvents();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    XSync(x11->display(), False);
}

inline platform::XWindowId windowOf(const platform::ClickThroughPanel& panel)
{
    return static_cast<platform::XWindowId>(QtClickThroughPanels::widget(panel)->winId());
}

inline std::optional<XWindowAttributes> windowAttributes(platform::X11Display& display, platform::XWindowId window)
{
    XWindowAttributes found{};
    if (!display.trap([&](Display* native) { XGetWindowAttributes(native, window, &found); })) {
        return std::nullopt;
    }
    return found;
}

// Where a window lies on the root, in X pixels: x, y, width, height.
inline std::optional<std::array<int, 4>> rootGeometry(platform::X11Display& display, platform::XWindowId window)
{
    const std::optional<XWindowAttributes> found = windowAttributes(display, window);
    if (!found) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    display.trap(
        [&](Display* native) { XTranslateCoordinates(native, window, display.rootWindow(), 0, 0, &x, &y, &child); });
    return std::array<int, 4>{x, y, found->width, found->height};
}

// The rectangles of a window's bounding (ShapeBounding) or input (ShapeInput) shape, relative
// to the window.
inline std::vector<XRectangle> shapeRectangles(platform::X11Display& display, platform::XWindowId window, int kind)
{
    std::vector<XRectangle> shape;
    display.trap([&](Display* native) {
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(native, window, kind, &count, &ordering);
        if (rectangles != nullptr) {
            shape.assign(rectangles, rectangles + count);
            XFree(rectangles);
        }
    });
    return shape;
}

// The root's children from bottom to top.
inline std::vector<platform::XWindowId> stackingOrder(platform::X11Display& display)
{
    std::vector<platform::XWindowId> order;
    display.trap([&](Display* native) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(native, display.rootWindow(), &root, &parent, &children, &count) != 0) {
            order.assign(children, children + count);
            XFree(children);
        }
    });
    return order;
}

inline platform::XWindowId inputFocus(platform::X11Display& display)
{
    Window focus = 0;
    int revert = 0;
    display.trap([&](Display* native) { XGetInputFocus(native, &focus, &revert); });
    return focus;
}

// The test stands in for a compositing manager: it owns _NET_WM_CM_S0 while this lives.
class CompositingManagerSelection {
public:
    explicit CompositingManagerSelection(platform::X11Display& display)
        : display_(display), selection_(display.atom("_NET_WM_CM_S0"))
    {
        Display* native = display_.native();
        owner_ = XCreateSimpleWindow(native, display_.rootWindow(), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(native, selection_, owner_, CurrentTime);
        XSync(native, False);
    }
    ~CompositingManagerSelection()
    {
        Display* native = display_.native();
        XSetSelectionOwner(native, selection_, 0, CurrentTime);
        XDestroyWindow(native, owner_);
        XSync(native, False);
    }
    CompositingManagerSelection(const CompositingManagerSelection&) = delete;
    CompositingManagerSelection& operator=(const CompositingManagerSelection&) = delete;

private:
    platform::X11Display& display_;
    platform::XAtomId selection_;
    Window owner_ = 0;
};

}  // namespace quillora::testing
