#include "overlay/views/QtClickThroughPanels.h"

#include "overlay/CaretDebugView.h"
#include "overlay/FieldEdgeIconIndicatorView.h"
#include "platform/linux/QtTextMeasurer.h"
#include "platform/linux/X11Display.h"
#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace quillora {
namespace {

using platform::ClickThroughPanel;
using platform::ClickThroughPanels;
using platform::X11Display;
using platform::XWindowId;

QUILLORA_DESKTOP_SUITE(QtPanelsOnX11Test, "--no-a11y");
QUILLORA_DESKTOP_SUITE(QtPanelsUnderAWindowManagerTest, "--no-a11y --wm");

// The program's Qt application on the desktop's X server, made once for the run.
void ensureQtApplicationOnX11()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "quillora-panel-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Waits until the X server has carried out every request Qt made so far.
void syncQt()
{
    QCoreApplication::processEvents();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    XSync(x11->display(), False);
}

XWindowId windowOf(const ClickThroughPanel& panel)
{
    return static_cast<XWindowId>(QtClickThroughPanels::widget(panel)->winId());
}

struct QtPanelsFixture : ::testing::Test {
    static void SetUpTestSuite() { ensureQtApplicationOnX11(); }

    void show(ClickThroughPanel& panel, foundation::Rect frame)
    {
        panel.setContent(std::make_shared<FieldEdgeIconIndicatorView>());
        panel.setFrame(frame, true);
        panel.orderFrontRegardless();
        syncQt();
    }

    std::optional<XWindowAttributes> attributes(const ClickThroughPanel& panel)
    {
        XWindowAttributes found{};
        if (!display.trap([&](Display* native) { XGetWindowAttributes(native, windowOf(panel), &found); })) {
            return std::nullopt;
        }
        return found;
    }

    // The root's children from bottom to top.
    std::vector<XWindowId> stackingOrder()
    {
        std::vector<XWindowId> order;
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

    std::ptrdiff_t stackingIndex(const ClickThroughPanel& panel)
    {
        const std::vector<XWindowId> order = stackingOrder();
        return std::find(order.begin(), order.end(), windowOf(panel)) - order.begin();
    }

    XWindowId inputFocus()
    {
        Window focus = 0;
        int revert = 0;
        display.trap([&](Display* native) { XGetInputFocus(native, &focus, &revert); });
        return focus;
    }

    platform::QtTextMeasurer measurer;
    QtClickThroughPanels panels{measurer};
    X11Display display;
};

using QtPanelsOnX11Test = QtPanelsFixture;
using QtPanelsUnderAWindowManagerTest = QtPanelsFixture;

// Override-redirect: no window manager frames, moves or focuses them; an empty input shape:
// every click goes to the window below.
TEST_F(QtPanelsOnX11Test, PanelsAreOverrideRedirectWindowsWithAnEmptyInputShapeWhereTheFrameSays)
{
    int eventBase = 0;
    int errorBase = 0;
    ASSERT_TRUE(XShapeQueryExtension(display.native(), &eventBase, &errorBase));
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    show(*panel, {100, 200, 20, 20});

    const std::optional<XWindowAttributes> shown = attributes(*panel);
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->override_redirect);
    EXPECT_EQ(shown->map_state, IsViewable);
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(shown->x, 100);
    EXPECT_EQ(shown->y, screenHeight - 220) << "y up from the bottom of the primary screen";
    EXPECT_EQ(shown->width, 20);

    int count = -1;
    int ordering = 0;
    ASSERT_TRUE(display.trap([&](Display* native) {
        XRectangle* rectangles = XShapeGetRectangles(native, windowOf(*panel), ShapeInput, &count, &ordering);
        if (rectangles != nullptr) {
            XFree(rectangles);
        }
    }));
    EXPECT_EQ(count, 0) << "no part of the panel takes input";

    panel->orderOut();
    syncQt();
    EXPECT_EQ(attributes(*panel)->map_state, IsUnmapped);
}

// The test desktop has no compositing manager: the badge's window is cut to the badge, its
// transparent corners left out, so that they do not show black.
TEST_F(QtPanelsOnX11Test, WithoutACompositorAPanelIsCutToWhatItPaints)
{
    const auto panel = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    show(*panel, {100, 200, 20, 20});
    std::vector<XRectangle> shape;
    ASSERT_TRUE(display.trap([&](Display* native) {
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(native, windowOf(*panel), ShapeBounding, &count, &ordering);
        if (rectangles != nullptr) {
            shape.assign(rectangles, rectangles + count);
            XFree(rectangles);
        }
    }));
    const auto covers = [&](int x, int y) {
        return std::any_of(shape.begin(), shape.end(), [&](const XRectangle& rectangle) {
            return x >= rectangle.x && x < rectangle.x + rectangle.width && y >= rectangle.y &&
                   y < rectangle.y + rectangle.height;
        });
    };
    EXPECT_TRUE(covers(10, 10));
    EXPECT_TRUE(covers(0, 10)) << "the left edge";
    EXPECT_FALSE(covers(0, 0)) << "a rounded corner";
    EXPECT_FALSE(covers(19, 19)) << "a rounded corner";
}

// The indicator stays below the ghost and debug panels, whichever was brought to the front last.
TEST_F(QtPanelsOnX11Test, LowerLevelsStayBelowHigherOnesWhateverComesToTheFrontLast)
{
    const auto ghost = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    const auto indicator = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    const auto caret = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    show(*ghost, {100, 200, 20, 20});
    show(*indicator, {110, 200, 20, 20});
    EXPECT_LT(stackingIndex(*indicator), stackingIndex(*ghost));

    show(*caret, {120, 200, 20, 20});
    show(*indicator, {130, 200, 20, 20});
    EXPECT_LT(stackingIndex(*indicator), stackingIndex(*ghost));
    EXPECT_LT(stackingIndex(*indicator), stackingIndex(*caret));
    EXPECT_LT(stackingIndex(*ghost), stackingIndex(*caret)) << "the same level: the last shown on top";
    EXPECT_EQ(stackingIndex(*caret), static_cast<std::ptrdiff_t>(stackingOrder().size()) - 1);
}

// Under a window manager an ordinary window that has the focus keeps it while panels come,
// move and go.
TEST_F(QtPanelsUnderAWindowManagerTest, PanelsLeaveTheFocusWithTheWindowThatHasIt)
{
    QWidget ordinary;
    ordinary.setGeometry(300, 300, 200, 100);
    ordinary.show();
    ordinary.activateWindow();
    const XWindowId ordinaryWindow = static_cast<XWindowId>(ordinary.winId());
    ASSERT_TRUE(testing::waitUntil(
        [&] { return QGuiApplication::focusWindow() == ordinary.windowHandle() && inputFocus() == ordinaryWindow; }));

    const auto ghost = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    const auto indicator = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    for (ClickThroughPanel* panel : {ghost.get(), indicator.get()}) {
        show(*panel, {310, 330, 20, 20});
        panel->setFrame({340, 360, 20, 20}, true);
        syncQt();
        EXPECT_TRUE(attributes(*panel)->override_redirect) << "the window manager left it alone";
        EXPECT_EQ(inputFocus(), ordinaryWindow);
        EXPECT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());
        panel->orderOut();
        syncQt();
        EXPECT_EQ(inputFocus(), ordinaryWindow);
    }
}

}  // namespace
}  // namespace quillora
