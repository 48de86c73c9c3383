// The test desktop's text-field programs, driven by the user's keys: what every later desktop
// test relies on.
#include "platform/linux/X11Display.h"

#include "support/desktop/DesktopSuite.h"
#include "support/desktop/ScreenCapture.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillora::testing {
namespace {

class TestFieldsTest : public ::testing::TestWithParam<TestFieldToolkit> {};

// The top-level window whose _NET_WM_NAME is `title`; 0 when there is none.
platform::XWindowId findWindow(platform::X11Display& display, const std::string& title)
{
    std::vector<platform::XWindowId> children;
    display.trap([&](Display* native) {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (XQueryTree(native, display.rootWindow(), &root, &parent, &list, &count) != 0) {
            children.assign(list, list + count);
            XFree(list);
        }
    });
    for (const platform::XWindowId child : children) {
        if (display.readUtf8String(child, "_NET_WM_NAME") == title) {
            return child;
        }
    }
    return 0;
}

TEST_P(TestFieldsTest, ReportWhatTheUserTypes)
{
    const bool qt = GetParam() == TestFieldToolkit::qt;
    TestFieldOptions options;
    options.title = qt ? "Qt field — ✓" : "GTK field — ✓";
    options.instance = "field-instance";
    options.className = "FieldClass";
    options.x = 40;
    options.y = 30;
    auto field = TestField::start(GetParam(), options);
    XTestKeyboard keyboard;

    field->send("focus single");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
    const int caretsBefore = field->caretReportCount("single");
    keyboard.type("Hello, World!");
    const bool typed = field->waitFor([&] { return field->text("single") == "Hello, World!"; });
    if (!typed) {
        saveCapture(captureRootRegion(0, 0, 600, 400), qt ? "test-field-qt" : "test-field-gtk");
    }
    ASSERT_TRUE(typed) << field->text("single").value_or("(no text)");
    EXPECT_GE(field->caretReportCount("single") - caretsBefore, 13) << "a caret line after each key";
    const FieldBox frame = *field->frame("single");
    const FieldBox caret = *field->caret("single");
    EXPECT_GT(caret.x, frame.x) << "the caret moved right of the field's left edge";
    EXPECT_GE(caret.y, frame.y);
    EXPECT_LE(caret.y + caret.height, frame.y + frame.height);

    field->send("focus multi");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
    keyboard.type("Hello, World!");
    ASSERT_TRUE(field->waitFor([&] { return field->text("multi") == "Hello, World!"; }));

    field->send("focus password");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "password"; }));
    keyboard.type("Secret1");
    ASSERT_TRUE(field->waitFor([&] { return field->text("password") == "*******"; }));
    EXPECT_TRUE(std::none_of(field->lines().begin(), field->lines().end(),
                             [](const std::string& line) { return line.find("Secret") != std::string::npos; }));

    field->send("set multi line one\\nline two");
    ASSERT_TRUE(field->waitFor([&] { return field->text("multi") == "line one\nline two"; }));
    // A selection of the last word, replaced by what the user types.
    field->send("focus single");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
    field->send("select single 7 5");
    ASSERT_TRUE(field->sync());
    keyboard.type("Moon");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "Hello, Moon!"; }))
        << field->text("single").value_or("(no text)");
    // A new widget in the old one's place starts empty.
    field->send("recreate single");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == ""; }));
    // A held key stays down for the keys typed meanwhile.
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
    keyboard.press("Shift_L");
    keyboard.type("ok");
    keyboard.release("Shift_L");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "OK"; }))
        << field->text("single").value_or("(no text)");

    const FieldBox single = *field->frame("single");
    const QImage captured = captureRootRegion(single.x, single.y, single.width, single.height);
    EXPECT_FALSE(captured.isNull());
    EXPECT_FALSE(saveCapture(captured, qt ? "test-field-qt-single" : "test-field-gtk-single").empty());

    platform::X11Display display;
    const platform::XWindowId window = findWindow(display, options.title);
    ASSERT_NE(window, 0U);
    EXPECT_EQ(display.readStrings(window, "WM_CLASS"), (std::vector<std::string>{"field-instance", "FieldClass"}));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, TestFieldsTest, ::testing::Values(TestFieldToolkit::qt, TestFieldToolkit::gtk),
                         [](const ::testing::TestParamInfo<TestFieldToolkit>& info) {
                             return info.param == TestFieldToolkit::qt ? std::string("Qt") : std::string("Gtk");
                         });

}  // namespace
}  // namespace quillora::testing
