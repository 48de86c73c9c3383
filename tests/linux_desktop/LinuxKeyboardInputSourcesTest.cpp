#include "platform/linux/LinuxKeyboardInputSources.h"

#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/X11Display.h"
#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib defines macros (None, Bool, Status) that GoogleTest uses as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(LinuxKeyboardInputSourcesTest, "--no-a11y");

TEST(LinuxKeyboardInputSourcesTest, TheCurrentGroupsLayoutWithOneNoticePerChange)
{
    ASSERT_EQ(std::system("setxkbmap -layout us,de"), 0);
    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    X11Display display;
    LinuxKeyboardInputSources sources(display, executor);
    int notices = 0;
    const foundation::Subscription subscription = sources.observeSelectionChanges([&] {
        EXPECT_TRUE(executor.isMainThread());
        ++notices;
    });
    EXPECT_EQ(sources.currentKeyboardInputSource(), KeyboardInputSource{"xkb:us"});

    ASSERT_TRUE(XkbLockGroup(display.native(), XkbUseCoreKbd, 1));
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));
    EXPECT_EQ(sources.currentKeyboardInputSource(), KeyboardInputSource{"xkb:de"});

    ASSERT_TRUE(XkbLockGroup(display.native(), XkbUseCoreKbd, 0));
    ASSERT_TRUE(waitUntil([&] { return notices == 2; }));
    EXPECT_EQ(sources.currentKeyboardInputSource(), KeyboardInputSource{"xkb:us"});
    EXPECT_FALSE(waitUntil([&] { return notices > 2; }, 0.3)) << "one notice per change";
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
}

}  // namespace
}  // namespace quillora::platform
