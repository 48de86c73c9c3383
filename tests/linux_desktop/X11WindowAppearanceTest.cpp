#include "platform/linux/X11WindowAppearance.h"

#include "platform/linux/X11Display.h"
#include "support/desktop/DesktopSuite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

QUILLORA_DESKTOP_SUITE(X11WindowAppearanceTest, "--no-a11y");

TEST(X11WindowAppearanceTest, SetsTheThemeVariantAndRemovesItForTheSystemScheme)
{
    X11Display display;
    XWindowId window = 0;
    ASSERT_TRUE(display.trap(
        [&](Display* native) { window = XCreateSimpleWindow(native, display.rootWindow(), 0, 0, 10, 10, 0, 0, 0); }));
    X11WindowAppearance appearance(display);

    appearance.setAppearance(window, WindowAppearanceName::dark);
    EXPECT_EQ(display.readUtf8String(window, X11WindowAppearance::propertyName), std::optional<std::string>("dark"));
    appearance.setAppearance(window, WindowAppearanceName::light);
    EXPECT_EQ(display.readUtf8String(window, X11WindowAppearance::propertyName), std::optional<std::string>("light"));
    appearance.setAppearance(window, std::nullopt);
    EXPECT_EQ(display.readUtf8String(window, X11WindowAppearance::propertyName), std::nullopt);

    // A window that is gone is left alone.
    ASSERT_TRUE(display.trap([&](Display* native) { XDestroyWindow(native, window); }));
    appearance.setAppearance(window, WindowAppearanceName::dark);
    EXPECT_TRUE(display.isConnected());
}

}  // namespace
}  // namespace quillora::platform
