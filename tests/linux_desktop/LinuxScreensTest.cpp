#include "platform/linux/LinuxScreens.h"

#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace quillora::platform {
namespace {

using foundation::Rect;

// A 1440 x 900 primary below a 1920 x 1080 screen, and a 1920 x 1080 screen left of a 1440 x 900
// primary (X pixels; the first monitor is primary).
QUILLORA_DESKTOP_SUITE(ScreensPrimaryBelowTest, "--no-a11y --monitors 1440x900+0+1080,1920x1080+0+0");
QUILLORA_DESKTOP_SUITE(ScreensLeftOfPrimaryTest, "--no-a11y --monitors 1440x900+1920+0,1920x1080+0+0");
QUILLORA_DESKTOP_SUITE(ScreensScaledTest, "--no-a11y --monitors 1440x900+1920+0,1920x1080+0+0");
QUILLORA_DESKTOP_SUITE(ScreensWorkAreaTest, "--no-a11y --wm --monitors 1440x900+0+0");
QUILLORA_DESKTOP_SUITE(ScreensFollowTest, "--no-a11y --screen 2000x1000 --monitors 1000x1000+0+0");

struct Layout {
    Rect primaryFrame;
    Rect otherFrame;
    Rect primaryBounds;
    Rect otherBounds;
};

void expectLayout(LinuxScreens& screens, const Layout& layout, double scale)
{
    const std::vector<Screen> all = screens.screens();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].frame, layout.primaryFrame);
    EXPECT_EQ(all[0].visibleFrame, layout.primaryFrame) << "no window manager, no work area";
    EXPECT_EQ(all[1].frame, layout.otherFrame);
    for (const Screen& screen : all) {
        EXPECT_EQ(screen.backingScaleFactor, scale);
        ASSERT_TRUE(screen.displayNumber.has_value());
    }
    EXPECT_EQ(screens.displayBounds(*all[0].displayNumber), layout.primaryBounds);
    EXPECT_EQ(screens.displayBounds(*all[1].displayNumber), layout.otherBounds);
    EXPECT_LT(*all[0].displayNumber, 0xF000'0000U) << "the primary's number is its RandR output";
    EXPECT_GE(*all[1].displayNumber, 0xF000'0000U) << "a monitor without outputs has a number of its own";
    X11Display otherConnection;
    LinuxScreens other(otherConnection);
    EXPECT_EQ(other.screens()[1].displayNumber, all[1].displayNumber) << "a monitor keeps its number";
    EXPECT_EQ(screens.displayBounds(12345), std::nullopt);
    EXPECT_EQ(screens.mainScreen(), all[0]) << "no active window: the primary";
}

TEST(ScreensPrimaryBelowTest, FramesAndDisplayBoundsStartAtThePrimaryScreen)
{
    X11Display display;
    LinuxScreens screens(display);
    expectLayout(screens, {{0, 0, 1440, 900}, {0, 900, 1920, 1080}, {0, 0, 1440, 900}, {0, -1080, 1920, 1080}}, 1.0);
    const std::optional<LinuxScreenSpace> space = screens.screenSpace();
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->pixelsFromYUpPoints({0, 900, 1920, 1080}), (XPixelRect{0, 0, 1920, 1080}));
    EXPECT_EQ(space->pixelsFromTopLeftPoints({0, -1080, 1920, 1080}), (XPixelRect{0, 0, 1920, 1080}));
}

TEST(ScreensLeftOfPrimaryTest, AScreenLeftOfThePrimaryHasNegativeCoordinates)
{
    X11Display display;
    LinuxScreens screens(display);
    expectLayout(screens, {{0, 0, 1440, 900}, {-1920, -180, 1920, 1080}, {0, 0, 1440, 900}, {-1920, 0, 1920, 1080}},
                 1.0);
}

TEST(ScreensScaledTest, AQtScaleFactorOfTwoHalvesEveryValue)
{
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "needs a process without a Qt application";
    }
    setenv("QT_SCALE_FACTOR", "2", 1);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    X11Display display;
    LinuxScreens screens(display);
    EXPECT_EQ(LinuxScreens::scaleFactor(), 2.0);
    expectLayout(screens, {{0, 0, 720, 450}, {-960, -90, 960, 540}, {0, 0, 720, 450}, {-960, 0, 960, 540}}, 2.0);
    unsetenv("QT_SCALE_FACTOR");
}

TEST(ScreensWorkAreaTest, AReservedStripLeavesTheVisibleFrame)
{
    X11Display display;
    LinuxScreens screens(display);
    ASSERT_EQ(screens.screens().size(), 1U);
    // A dock along the top edge that reserves 30 pixels across the whole width.
    XWindowId dock = 0;
    ASSERT_TRUE(display.trap([&](Display* native) {
        // The window manager's change of the work area wakes the main context.
        XSelectInput(native, display.rootWindow(), PropertyChangeMask);
        dock = XCreateSimpleWindow(native, display.rootWindow(), 0, 0, 1440, 30, 0, 0, 0);
        const long type = static_cast<long>(display.atom("_NET_WM_WINDOW_TYPE_DOCK"));
        XChangeProperty(native, dock, display.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        const long strut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 0, 1439, 0, 0};
        XChangeProperty(native, dock, display.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        XMapWindow(native, dock);
    }));

    ASSERT_TRUE(testing::waitUntil([&] { return screens.screens().front().visibleFrame.height == 870; }))
        << "visible frame " << screens.screens().front().visibleFrame.height;
    const Screen primary = screens.screens().front();
    EXPECT_EQ(primary.frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(primary.visibleFrame, (Rect{0, 0, 1440, 870})) << "the strip is at the top: y-up keeps the bottom";
}

// Another client of the server changes the monitors, as the desktop's display settings do:
// adds one without outputs `width` pixels wide right of the primary, or deletes it.
void changeMonitor(const char* name, std::optional<int> width)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Atom atom = XInternAtom(other, name, False);
    if (width) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(other, 0);
        monitor->name = atom;
        monitor->x = 1000;
        monitor->width = *width;
        monitor->height = 1000;
        monitor->mwidth = *width / 4;
        monitor->mheight = 250;
        XRRSetMonitor(other, DefaultRootWindow(other), monitor);
        XRRFreeMonitors(monitor);
    } else {
        XRRDeleteMonitor(other, DefaultRootWindow(other), atom);
    }
    XSync(other, False);
    XCloseDisplay(other);
}

TEST(ScreensFollowTest, TheMonitorsAreReadOnceAndAgainOnlyAfterTheServerToldOfAChange)
{
    X11Display display;
    LinuxScreens screens(display);
    const X11ScreenGeometry& geometry = display.shared<X11ScreenGeometry>();
    ASSERT_EQ(screens.screens().size(), 1U);
    const std::size_t reads = geometry.monitorReadCount();
    for (int conversion = 0; conversion < 20; ++conversion) {
        for (const Screen& screen : screens.screens()) {
            EXPECT_TRUE(screens.displayBounds(*screen.displayNumber).has_value());
        }
    }
    EXPECT_EQ(geometry.monitorReadCount(), reads) << "converting rectangles asks the server nothing";

    changeMonitor("QUILLORA-RIGHT", 1000);
    ASSERT_TRUE(testing::waitUntil([&] { return screens.screens().size() == 2; }));
    EXPECT_EQ(screens.screens()[1].frame, (Rect{1000, 0, 1000, 1000}));
    EXPECT_EQ(screens.monitors()[1].name, "QUILLORA-RIGHT");

    changeMonitor("QUILLORA-RIGHT", std::nullopt);
    ASSERT_TRUE(testing::waitUntil([&] { return screens.screens().size() == 1; }));
    changeMonitor("QUILLORA-RIGHT", 600);
    ASSERT_TRUE(testing::waitUntil([&] { return screens.screens().size() == 2; }));
    EXPECT_EQ(screens.screens()[1].frame, (Rect{1000, 0, 600, 1000}));

    // A server grabbed by another client: the known geometry answers without a request.
    Display* grabber = XOpenDisplay(nullptr);
    XGrabServer(grabber);
    XSync(grabber, False);
    EXPECT_EQ(screens.screens().size(), 2U);
    EXPECT_TRUE(screens.displayBounds(*screens.screens()[1].displayNumber).has_value());
    EXPECT_TRUE(display.isResponsive()) << "nothing was asked of the server";
    XCloseDisplay(grabber);
}

}  // namespace
}  // namespace quillora::platform
