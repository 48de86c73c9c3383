#include "platform/linux/LinuxWindowList.h"

#include "platform/linux/GLibMainExecutor.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillora::platform {
namespace {

using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(LinuxWindowListTest, "--no-a11y --wm");

void sendToRoot(X11Display& display, XWindowId window, const char* message, long value)
{
    ASSERT_TRUE(display.trap([&](Display* native) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = display.atom(message);
        event.xclient.format = 32;
        event.xclient.data.l[0] = value;
        XSendEvent(native, display.rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }));
}

class LinuxWindowListTest : public ::testing::Test {
protected:
    std::unique_ptr<TestField> startField(TestFieldToolkit toolkit, const std::string& title, int x)
    {
        TestFieldOptions options;
        options.title = title;
        options.x = x;
        options.y = 100;
        options.qtAccessibility = false;
        return TestField::start(toolkit, options);
    }

    std::optional<WindowListEntry> entryTitled(const std::string& title)
    {
        const auto entries = list.windows();
        if (!entries) {
            return std::nullopt;
        }
        const auto found = std::ranges::find(*entries, std::optional(title), &WindowListEntry::title);
        return found == entries->end() ? std::nullopt : std::optional(*found);
    }

    std::vector<std::string> onScreenTitles()
    {
        std::vector<std::string> titles;
        for (const auto& entry : list.onScreenWindows().value_or(std::vector<WindowListEntry>{})) {
            titles.push_back(entry.title.value_or(""));
        }
        return titles;
    }

    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    X11Display display;
    LinuxWindowList list{display};
};

TEST_F(LinuxWindowListTest, ListsClientWindowsFrontToBackWithTheirFrames)
{
    auto first = startField(TestFieldToolkit::qt, "List first", 40);
    auto second = startField(TestFieldToolkit::gtk, "List second", 600);
    ASSERT_TRUE(waitUntil([&] {
        return onScreenTitles() == std::vector<std::string>{"List second", "List first"};
    })) << ::testing::PrintToString(onScreenTitles());
    // openbox makes a new window active once it stacked it.
    EXPECT_TRUE(waitUntil([&] { return entryTitled("List second")->isActive; }));
    EXPECT_FALSE(entryTitled("List first")->isActive);

    const XWindowId firstWindow = static_cast<XWindowId>(entryTitled("List first")->number);
    sendToRoot(display, firstWindow, "_NET_ACTIVE_WINDOW", 2);
    EXPECT_TRUE(waitUntil([&] {
        return onScreenTitles() == std::vector<std::string>{"List first", "List second"};
    })) << ::testing::PrintToString(onScreenTitles());
    EXPECT_TRUE(waitUntil([&] { return entryTitled("List first")->isActive; }));

    // The bounds: the window as the program reports it, with the frame the window manager
    // reports around it.
    for (TestField* field : {first.get(), second.get()}) {
        ASSERT_TRUE(field->sync());
        const auto box = *field->frame("window");
        const auto entry = field == first.get() ? entryTitled("List first") : entryTitled("List second");
        const auto extents = display.readCardinals(static_cast<XWindowId>(entry->number), "_NET_FRAME_EXTENTS")
                                 .value_or(std::vector<std::uint32_t>{0, 0, 0, 0});
        ASSERT_EQ(extents.size(), 4U);
        EXPECT_EQ(entry->bounds, (WindowListBounds{box.x - double(extents[0]), box.y - double(extents[2]),
                                                   box.width + double(extents[0] + extents[1]),
                                                   box.height + double(extents[2] + extents[3])}));
        EXPECT_GT(entry->ownerProcessIdentifier, 0);
        EXPECT_EQ(entry->layer, 0);
    }

    // Iconified: listed, but not on screen.
    sendToRoot(display, firstWindow, "WM_CHANGE_STATE", IconicState);
    EXPECT_TRUE(waitUntil([&] { return onScreenTitles() == std::vector<std::string>{"List second"}; }))
        << ::testing::PrintToString(onScreenTitles());
    ASSERT_TRUE(entryTitled("List first"));
    EXPECT_FALSE(entryTitled("List first")->isOnScreen);
}

TEST_F(LinuxWindowListTest, NeverListsOverrideRedirectWindows)
{
    auto field = startField(TestFieldToolkit::gtk, "Under the panel", 40);
    ASSERT_TRUE(waitUntil([&] { return onScreenTitles() == std::vector<std::string>{"Under the panel"}; }));
    Window panel = 0;
    ASSERT_TRUE(display.trap([&](Display* native) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        panel = XCreateWindow(native, display.rootWindow(), 40, 100, 200, 50, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
        XStoreName(native, panel, "Panel");
        XMapRaised(native, panel);
        XSync(native, False);
    }));
    EXPECT_EQ(onScreenTitles(), std::vector<std::string>{"Under the panel"});
    display.trap([&](Display* native) { XDestroyWindow(native, panel); });
}

}  // namespace
}  // namespace quillora::platform
