#include "overlay/views/QtClickThroughPanels.h"

#include "menubar/guidance/views/PermissionOverlayPanel.h"

#include "linux_desktop/QtWidgetsApplicationOnX11.h"
#include "overlay/CaretDebugView.h"
#include "overlay/FieldEdgeIconIndicatorView.h"
#include "platform/linux/QtTextMeasurer.h"
#include "platform/linux/X11Display.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/ServerGrab.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include "linux_desktop/QtPanelWindowsOnX11.h"

namespace quillora {
namespace {

using platform::ClickThroughPanel;
using platform::ClickThroughPanels;
using platform::X11Display;
using platform::XWindowId;
using testing::inputFocus;
using testing::rootGeometry;
using testing::shapeRectangles;
using testing::stackingOrder;
using testing::syncQt;
using testing::windowAttributes;
using testing::windowOf;

QUILLORA_DESKTOP_SUITE(QtPanelsOnX11Test, "--no-a11y");
QUILLORA_DESKTOP_SUITE(QtPanelsUnderAWindowManagerTest, "--no-a11y --wm");
// The primary monitor (listed first) right of a larger one: Qt's origin is the left one's.
QUILLORA_DESKTOP_SUITE(QtPanelsOnAPrimaryRightOfAnotherTest, "--no-a11y --monitors 1440x900+1920+0,1920x1080+0+0");
QUILLORA_DESKTOP_SUITE(QtPanelsScaledTest, "--no-a11y --screen 2880x1800");

struct QtPanelsFixture : ::testing::Test {
    static void SetUpTestSuite() { testing::ensureQtApplicationOnX11(); }

    void show(ClickThroughPanel& panel, foundation::Rect frame)
    {
        panel.setContent(std::make_shared<FieldEdgeIconIndicatorView>());
        panel.setFrame(frame, true);
        panel.orderFrontRegardless();
        syncQt();
    }

    std::optional<XWindowAttributes> attributes(const ClickThroughPanel& panel) { return attributes(windowOf(panel)); }
    std::optional<XWindowAttributes> attributes(XWindowId window) { return windowAttributes(display, window); }
    std::vector<XRectangle> boundingShape(const ClickThroughPanel& panel)
    {
        return shapeRectangles(display, windowOf(panel), ShapeBounding);
    }
    // Whether a shape holds the window's pixel (x, y).
    static bool shapeCovers(const std::vector<XRectangle>& shape, int x, int y)
    {
        return std::any_of(shape.begin(), shape.end(), [&](const XRectangle& rectangle) {
            return x >= rectangle.x && x < rectangle.x + rectangle.width && y >= rectangle.y &&
                   y < rectangle.y + rectangle.height;
        });
    }
    std::ptrdiff_t stackingIndex(const ClickThroughPanel& panel)
    {
        const std::vector<XWindowId> order = stackingOrder(display);
        return std::find(order.begin(), order.end(), windowOf(panel)) - order.begin();
    }

    platform::QtTextMeasurer measurer;
    QtClickThroughPanels panels{measurer};
    X11Display display;
};

using QtPanelsOnX11Test = QtPanelsFixture;
using QtPanelsUnderAWindowManagerTest = QtPanelsFixture;
using QtPanelsOnAPrimaryRightOfAnotherTest = QtPanelsFixture;
// Each suite runs in a desktop and a process of its own, so the factor holds for the whole run.
struct QtPanelsScaledTest : QtPanelsFixture {
    static void SetUpTestSuite()
    {
        qputenv("QT_SCALE_FACTOR", "2");
        testing::ensureQtApplicationOnX11();
    }
};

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

    EXPECT_TRUE(shapeRectangles(display, windowOf(*panel), ShapeInput).empty()) << "no part of the panel takes input";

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
    const std::vector<XRectangle> shape = boundingShape(*panel);
    const auto covers = [&](int x, int y) { return shapeCovers(shape, x, y); };
    EXPECT_TRUE(covers(10, 10));
    EXPECT_TRUE(covers(0, 10)) << "the left edge";
    EXPECT_FALSE(covers(0, 0)) << "a rounded corner";
    EXPECT_FALSE(covers(19, 19)) << "a rounded corner";
}

// Once a compositing manager owns the screen's selection (here the test itself), the next show
// leaves the panel whole and translucent.
TEST_F(QtPanelsOnX11Test, WithACompositorAPanelIsNotCut)
{
    const auto panel = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    show(*panel, {100, 200, 20, 20});
    ASSERT_GT(boundingShape(*panel).size(), 1u) << "cut while no compositing manager runs";
    panel->orderOut();
    syncQt();

    std::vector<XRectangle> whole;
    {
        testing::CompositingManagerSelection compositor(display);
        show(*panel, {100, 200, 20, 20});
        whole = boundingShape(*panel);
    }
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].width, 20);
    EXPECT_EQ(whole[0].height, 20);
}

// Whether a compositing manager runs is asked of the server at each show, but never waited for
// beyond a bound: while another client holds the server grabbed, the last answer serves.
TEST_F(QtPanelsOnX11Test, WhetherACompositorRunsIsNotWaitedForWhileTheServerAnswersNobody)
{
    EXPECT_TRUE(isUncompositedX11());
    std::optional<testing::CompositingManagerSelection> compositor;
    compositor.emplace(display);
    EXPECT_FALSE(isUncompositedX11());

    bool uncomposited = true;
    double waited = 0;
    {
        testing::ServerGrab grab([](Display*) {});
        const auto started = std::chrono::steady_clock::now();
        uncomposited = isUncompositedX11();
        waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    EXPECT_FALSE(uncomposited) << "the last answer";
    EXPECT_LT(waited, 1.0) << "waited for the server";
    compositor.reset();
}

// The permission guidance's panel (here in its steps form) is cut to its rounded card in the
// same case, and left whole once a compositing manager runs.
TEST_F(QtPanelsOnX11Test, WithoutACompositorTheGuidancePanelIsCutToItsRoundedCard)
{
    const std::unique_ptr<PermissionOverlayWindow> overlay = PermissionOverlayPanel::factory()(
        PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}},
        QuilloraPermissionKind::accessibility, [] {});
    PermissionOverlayPanel& panel = *PermissionOverlayPanel::panel(*overlay);
    const auto window = static_cast<XWindowId>(panel.winId());
    const auto showSteps = [&] {
        overlay->setForm(PermissionOverlayForm::steps);
        overlay->setFrame({100, 100, 580, 152}, true);
        overlay->orderFrontRegardless();
        ASSERT_TRUE(testing::waitUntil([&] {
            syncQt();
            const std::optional<XWindowAttributes> found = attributes(window);
            return found && found->map_state == IsViewable;
        }));
    };
    showSteps();
    const std::vector<XRectangle> shape = shapeRectangles(display, window, ShapeBounding);
    const auto covers = [&](int x, int y) { return shapeCovers(shape, x, y); };
    EXPECT_TRUE(covers(290, 76));
    EXPECT_TRUE(covers(0, 76)) << "the left edge";
    EXPECT_FALSE(covers(0, 0)) << "a rounded corner";
    EXPECT_FALSE(covers(579, 151)) << "a rounded corner";

    overlay->orderOut();
    syncQt();
    testing::CompositingManagerSelection compositor(display);
    showSteps();
    const std::vector<XRectangle> whole = shapeRectangles(display, window, ShapeBounding);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].width, 580);
    EXPECT_EQ(whole[0].height, 152);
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
    EXPECT_EQ(stackingIndex(*caret), static_cast<std::ptrdiff_t>(stackingOrder(display).size()) - 1);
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
    ASSERT_TRUE(testing::waitUntil([&] {
        return QGuiApplication::focusWindow() == ordinary.windowHandle() && inputFocus(display) == ordinaryWindow;
    }));

    const auto ghost = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    const auto indicator = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    for (ClickThroughPanel* panel : {ghost.get(), indicator.get()}) {
        show(*panel, {310, 330, 20, 20});
        panel->setFrame({340, 360, 20, 20}, true);
        syncQt();
        EXPECT_TRUE(attributes(*panel)->override_redirect) << "the window manager left it alone";
        EXPECT_EQ(inputFocus(display), ordinaryWindow);
        EXPECT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());
        panel->orderOut();
        syncQt();
        EXPECT_EQ(inputFocus(display), ordinaryWindow);
    }
}

// Frames count from the bottom left of the primary monitor, wherever it lies among the others.
TEST_F(QtPanelsOnAPrimaryRightOfAnotherTest, FramesCountFromThePrimaryMonitor)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    show(*panel, {100, 100, 200, 30});
    EXPECT_EQ(rootGeometry(display, windowOf(*panel)), (std::array<int, 4>{2020, 770, 200, 30}));

    // The permission guidance's panel goes through the same conversion.
    const std::unique_ptr<PermissionOverlayWindow> overlay = PermissionOverlayPanel::factory()(
        PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}},
        QuilloraPermissionKind::accessibility, [] {});
    ASSERT_NE(overlay, nullptr);
    overlay->setFrame({100, 100, 200, 30}, true);
    overlay->orderFrontRegardless();
    PermissionOverlayPanel* overlayPanel = PermissionOverlayPanel::panel(*overlay);
    ASSERT_NE(overlayPanel, nullptr);
    const auto overlayWindow = static_cast<XWindowId>(overlayPanel->winId());
    ASSERT_TRUE(testing::waitUntil([&] {
        syncQt();
        const std::optional<XWindowAttributes> found = attributes(overlayWindow);
        return found && found->map_state == IsViewable;
    }));
    EXPECT_EQ(rootGeometry(display, overlayWindow), (std::array<int, 4>{2020, 770, 200, 30}));
}

// Under Qt's scale factor a point is that many X pixels, from the primary's bottom left.
TEST_F(QtPanelsScaledTest, PointsBecomeScaledPixels)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    show(*panel, {100, 100, 200, 30});
    EXPECT_EQ(rootGeometry(display, windowOf(*panel)), (std::array<int, 4>{200, 1540, 400, 60}));
}

}  // namespace
}  // namespace quillora
