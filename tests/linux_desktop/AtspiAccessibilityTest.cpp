// The accessibility service over AT-SPI, on the Qt and GTK test fields of the throwaway desktop:
// what the user typed, offsets, caret geometry, writes, observers, identity, unanswered
// applications, trust and the focus snapshot resolved on real fields.
#include "platform/linux/atspi/AtspiAccessibility.h"

// Before Qt, whose "signals" macro breaks GIO's headers.
#include <gio/gio.h>

#include "focus/FocusSnapshotResolver.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtTextMeasurer.h"
#include "support/desktop/AccessibilityStatus.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/QtApplicationForTests.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using foundation::MainExecutor;
using foundation::Rect;
using testing::FieldBox;
using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(AtspiWithoutAccessibilityBusTest, "--no-a11y");
// Its own run: the process's Qt application is on the desktop's X server and its bus.
QUILLORA_DESKTOP_SUITE(AtspiOwnWindowTest, "");
QUILLORA_DESKTOP_SUITE(AtspiUnderAWindowManagerTest, "--wm");

std::string toolkitName(const ::testing::TestParamInfo<TestFieldToolkit>& info)
{
    return info.param == TestFieldToolkit::qt ? "Qt" : "Gtk";
}

void setAccessibilityEnabled(bool enabled) { ASSERT_TRUE(testing::setAccessibilityEnabled(enabled)); }

class AccessibilityFixture {
protected:
    GLibMainExecutor executor;
    MainExecutor::Scope scope{executor};
    X11Display display;
    LinuxScreens screens{display};
    LinuxWorkspace workspace{display, executor, LinuxApplicationIdentity("dev.quillora.app.test")};
    AtspiAccessibility accessibility{executor, workspace, display, screens};
    testing::XTestKeyboard keyboard;

    std::unique_ptr<TestField> start(TestFieldToolkit toolkit, TestFieldOptions options = {})
    {
        options.title = toolkit == TestFieldToolkit::qt ? "Qt accessibility field" : "GTK accessibility field";
        options.x = 40;
        options.y = 30;
        return TestField::start(toolkit, options);
    }

    Rect points(const FieldBox& box)
    {
        return screens.screenSpace()->topLeftPoints(
            XPixelRect{double(box.x), double(box.y), double(box.width), double(box.height)});
    }

    std::optional<AccessibilityValue> read(const AccessibilityElement& element, const char* attribute)
    {
        return accessibility.attributeValue(element, attribute).optional();
    }
    std::optional<std::string> textOf(const AccessibilityElement& element, const char* attribute)
    {
        const auto value = read(element, attribute);
        return value && value->as<std::string>() ? std::optional(*value->as<std::string>()) : std::nullopt;
    }
    std::optional<AccessibilityRange> selection(const AccessibilityElement& element)
    {
        const auto value = read(element, "AXSelectedTextRange");
        return value && value->as<AccessibilityRange>() ? std::optional(*value->as<AccessibilityRange>())
                                                        : std::nullopt;
    }
    std::optional<Rect> bounds(const AccessibilityElement& element, AccessibilityRange range)
    {
        const auto value = accessibility.parameterizedAttributeValue(element, "AXBoundsForRange", range).optional();
        return value && value->as<Rect>() ? std::optional(*value->as<Rect>()) : std::nullopt;
    }
    std::optional<AccessibilityElement> focusedElement()
    {
        const auto value = read(accessibility.systemWideElement(), "AXFocusedUIElement");
        return value && value->as<AccessibilityElement>() ? std::optional(*value->as<AccessibilityElement>())
                                                          : std::nullopt;
    }

    // Focuses a field of the program and waits until the system-wide focus names it.
    AccessibilityElement focus(TestField& field, const std::string& name)
    {
        field.send("focus " + name);
        EXPECT_TRUE(field.waitFor([&] { return field.focused() == name; }));
        std::optional<AccessibilityElement> element;
        EXPECT_TRUE(waitUntil([&] {
            element = focusedElement();
            return element && textOf(*element, "AXTitle") == name;
        })) << "the focused element never became "
            << name;
        return element.value_or(accessibility.systemWideElement());
    }

    // The single-line field, focused, with "The quick" typed into it.
    AccessibilityElement typedSingle(TestField& field)
    {
        AccessibilityElement single = focus(field, "single");
        keyboard.type("The quick");
        EXPECT_TRUE(field.waitFor([&] { return field.text("single") == "The quick"; }));
        return single;
    }

    // The focus is at the field, whose text reads.
    void expectFocusedWithItsText(const AccessibilityElement& single)
    {
        const auto focused = focusedElement();
        ASSERT_TRUE(focused);
        EXPECT_EQ(*focused, single);
        EXPECT_EQ(textOf(*focused, "AXValue"), "The quick");
    }

    // Lets every event sent before now reach the observers: a request answered by the
    // application follows its earlier events on the bus.
    void drainEvents(const AccessibilityElement& element)
    {
        (void)accessibility.attributeValue(element, "AXRole");
        while (g_main_context_iteration(nullptr, FALSE)) {}
    }

    // "AXFrame" against the program's own report of the field's frame.
    void expectFrameMatches(TestField& field, const AccessibilityElement& element, const std::string& name,
                            double tolerance)
    {
        const auto frame = read(element, "AXFrame");
        ASSERT_TRUE(frame && frame->as<Rect>()) << name;
        const Rect reported = points(*field.frame(name));
        EXPECT_NEAR(frame->as<Rect>()->x, reported.x, tolerance);
        EXPECT_NEAR(frame->as<Rect>()->y, reported.y, tolerance);
        EXPECT_NEAR(frame->as<Rect>()->width, reported.width, tolerance);
        EXPECT_NEAR(frame->as<Rect>()->height, reported.height, tolerance);
    }

    // The caret bounds of the empty range at the field's caret, checked against the program's
    // own report: one point wide, within `tolerance` points in x, overlapping vertically.
    void expectCaretMatches(TestField& field, const AccessibilityElement& element, const std::string& name,
                            std::int64_t location, double tolerance = 2)
    {
        // The program reports its caret once more, as it is now.
        ASSERT_TRUE(field.sync());
        const auto caret = bounds(element, {location, 0});
        ASSERT_TRUE(caret) << name << " at " << location;
        const Rect reported = points(*field.caret(name));
        EXPECT_EQ(caret->width, 1);
        EXPECT_NEAR(caret->x, reported.x, tolerance) << name << " at " << location;
        EXPECT_LT(caret->minY(), reported.maxY());
        EXPECT_GT(caret->maxY(), reported.minY());
    }
};

class AtspiFieldTest : public AccessibilityFixture, public ::testing::TestWithParam<TestFieldToolkit> {
protected:
    void TearDown() override
    {
        EXPECT_EQ(accessibility.callCount(static_cast<ProcessIdentifier>(getpid())), 0U)
            << "no call ever goes into this process";
    }
};

TEST_P(AtspiFieldTest, ReadsTheFieldTheUserTypedInto)
{
    auto field = start(GetParam());
    AccessibilityElement single = typedSingle(*field);
    ASSERT_TRUE(waitUntil([&] { return textOf(single, "AXValue") == "The quick"; }));

    const auto focused = focusedElement();
    ASSERT_TRUE(focused);
    EXPECT_EQ(*focused, single);
    EXPECT_EQ(focused->hash(), single.hash());
    EXPECT_EQ(textOf(single, "AXRole"), "AXTextField");
    EXPECT_EQ(selection(single), (AccessibilityRange{9, 0}));
    EXPECT_EQ(read(single, "AXFocused"), AccessibilityValue(true));
    EXPECT_EQ(read(single, "AXEditable"), AccessibilityValue(true));
    expectFrameMatches(*field, single, "single", 1);
    const auto names = accessibility.attributeNames(single);
    ASSERT_TRUE(names);
    for (const char* name : {"AXValue", "AXSelectedTextRange", "AXFrame", "AXEditable", "AXFocused"}) {
        EXPECT_NE(std::find(names->begin(), names->end(), name), names->end()) << name;
    }

    expectCaretMatches(*field, single, "single", 9);
    const int carets = field->caretReportCount("single");
    field->send("select single 4 0");
    ASSERT_TRUE(field->waitFor([&] { return field->caretReportCount("single") > carets; }));
    expectCaretMatches(*field, single, "single", 4);
    // A range covers its characters: from the caret before its first to the caret after its last.
    const auto word = bounds(single, {4, 5});
    ASSERT_TRUE(word);
    EXPECT_NEAR(word->minX(), bounds(single, {4, 0})->x, 2);
    EXPECT_NEAR(word->maxX(), bounds(single, {9, 0})->x, 2);

    AccessibilityElement multi = focus(*field, "multi");
    EXPECT_EQ(textOf(multi, "AXRole"), "AXTextArea");
    field->send("set multi line one\\nline two");
    ASSERT_TRUE(field->waitFor([&] { return field->text("multi") == "line one\nline two"; }));
    field->send("select multi 17 0");
    ASSERT_TRUE(waitUntil([&] { return selection(multi) == AccessibilityRange{17, 0}; }));
    ASSERT_TRUE(field->sync());
    expectCaretMatches(*field, multi, "multi", 17);
    EXPECT_GT(bounds(multi, {17, 0})->y, bounds(multi, {0, 0})->maxY() - 1) << "on the second line";

    // The element at a point: the multi field at its centre, nothing over the empty root.
    const Rect multiFrame = points(*field->frame("multi"));
    const auto hit =
        accessibility.elementAtPosition(accessibility.systemWideElement(), {multiFrame.midX(), multiFrame.midY()});
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, multi) << textOf(*hit, "AXRole").value_or("?") << " " << textOf(*hit, "AXTitle").value_or("?");
    EXPECT_FALSE(accessibility.elementAtPosition(accessibility.systemWideElement(), {1000, 900}));

    field->send("set single ");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == ""; }));
    EXPECT_FALSE(bounds(single, {0, 0})) << "an empty field has no caret bounds";
}

TEST_P(AtspiFieldTest, FindsTheFocusOfAnApplicationFocusedBeforeItListened)
{
    auto field = start(GetParam());
    AccessibilityElement multi = focus(*field, "multi");
    // A reader that starts now heard no focus event: it finds the focused field in the window
    // (on a busy machine over a few reads, each going on where the last ran out of time), and
    // then its caret moving.
    for (int round = 0; round < 2; ++round) {
        AtspiAccessibility later{executor, workspace, display, screens};
        ASSERT_TRUE(later.isProcessTrusted());
        if (round == 1) {
            keyboard.type("x");
            ASSERT_TRUE(field->waitFor([&] { return field->text("multi") == std::string(round, 'x'); }));
            drainEvents(multi);
        }
        std::optional<AccessibilityValue> value;
        for (int read = 0; read < 20 && !(value && value->as<AccessibilityElement>()); ++read) {
            value = later.attributeValue(later.systemWideElement(), "AXFocusedUIElement").optional();
        }
        ASSERT_TRUE(value && value->as<AccessibilityElement>()) << "round " << round;
        const auto title = later.attributeValue(*value->as<AccessibilityElement>(), "AXTitle").optional();
        EXPECT_EQ(title && title->as<std::string>() ? *title->as<std::string>() : "", "multi") << "round " << round;
        const std::size_t calls = later.totalCallCount();
        (void)later.attributeValue(later.systemWideElement(), "AXFocusedUIElement");
        EXPECT_LE(later.totalCallCount() - calls, 4U) << "the focus once found is only checked again";
    }
}

TEST_P(AtspiFieldTest, CountsOffsetsInUtf16Units)
{
    auto field = start(GetParam());
    AccessibilityElement single = focus(*field, "single");
    field->send("set single a👍🏽b");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "a👍🏽b"; }));
    // The program's own units: UTF-16 in Qt, code points in GTK.
    field->send(GetParam() == TestFieldToolkit::qt ? "select single 6 0" : "select single 4 0");
    ASSERT_TRUE(field->sync());

    ASSERT_TRUE(waitUntil([&] {
        return selection(single) == AccessibilityRange{6, 0};
    })) << selection(single).value_or(AccessibilityRange{-1, -1}).location;
    EXPECT_EQ(textOf(single, "AXValue"), field->text("single"));
    const auto read = [&](AccessibilityRange range) {
        const auto value = accessibility.parameterizedAttributeValue(single, "AXStringForRange", range).optional();
        return value && value->as<std::string>() ? std::optional(*value->as<std::string>()) : std::nullopt;
    };
    EXPECT_EQ(read({1, 4}), "👍🏽");
    EXPECT_EQ(read({0, 6}), "a👍🏽b");
    EXPECT_FALSE(read({2, 1})) << "a range that splits a surrogate pair";

    ASSERT_TRUE(accessibility.setAttributeValue(single, "AXSelectedTextRange", AccessibilityRange{1, 0}));
    ASSERT_TRUE(field->waitFor([&] { return selection(single) == AccessibilityRange{1, 0}; }));
    ASSERT_TRUE(field->sync());
    expectCaretMatches(*field, single, "single", 1);
    EXPECT_FALSE(accessibility.setAttributeValue(single, "AXSelectedTextRange", AccessibilityRange{2, 0}));
    EXPECT_EQ(selection(single), (AccessibilityRange{1, 0}));
}

TEST_P(AtspiFieldTest, WritesTheValueAndTheCaretOfEditableText)
{
    auto field = start(GetParam());
    AccessibilityElement single = focus(*field, "single");
    ASSERT_TRUE(accessibility.setAttributeValue(single, "AXValue", "Hello"));
    ASSERT_TRUE(accessibility.setAttributeValue(single, "AXSelectedTextRange", AccessibilityRange{5, 0}));
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "Hello"; }));
    ASSERT_TRUE(field->sync());
    EXPECT_EQ(selection(single), (AccessibilityRange{5, 0}));
    expectCaretMatches(*field, single, "single", 5);

    // Accepted, and changes nothing.
    EXPECT_TRUE(accessibility.setAttributeValue(single, "AXManualAccessibility", true));
    EXPECT_EQ(textOf(single, "AXValue"), "Hello");

    ASSERT_TRUE(field->sync());
    const Rect labelFrame = points(*field->frame("label"));
    const auto label =
        accessibility.elementAtPosition(accessibility.systemWideElement(), {labelFrame.midX(), labelFrame.midY()});
    ASSERT_TRUE(label);
    EXPECT_EQ(textOf(*label, "AXRole"), "AXStaticText");
    EXPECT_FALSE(accessibility.setAttributeValue(*label, "AXValue", "Hello"));
    EXPECT_FALSE(accessibility.setAttributeValue(*label, "AXSelectedTextRange", AccessibilityRange{1, 0}));
    EXPECT_FALSE(accessibility.setAttributeValue(single, "AXTitle", "renamed"));
}

TEST_P(AtspiFieldTest, EditsARangeOfTheTextInPlace)
{
    auto field = start(GetParam());
    AccessibilityElement multi = focus(*field, "multi");
    field->send("set multi Hello wrld 👍🏽!");
    ASSERT_TRUE(field->waitFor([&] { return field->text("multi") == "Hello wrld 👍🏽!"; }));

    // Offsets in UTF-16 units, whatever the application counts in (code points in GTK).
    struct Edit {
        AccessibilityRange range;
        const char* text;
        const char* result;
    };
    for (const Edit& edit :
         {Edit{{7, 0}, "o", "Hello world 👍🏽!"}, Edit{{0, 5}, "Goodbye", "Goodbye world 👍🏽!"},
          Edit{{18, 1}, "?", "Goodbye world 👍🏽?"}, Edit{{7, 6}, "", "Goodbye 👍🏽?"}}) {
        SCOPED_TRACE(edit.result);
        ASSERT_TRUE(accessibility.replaceText(multi, edit.range, edit.text));
        EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == edit.result; }))
            << field->text("multi").value_or("(none)");
    }
    EXPECT_FALSE(accessibility.replaceText(multi, {9, 1}, "x")) << "a range that splits a surrogate pair";
    EXPECT_FALSE(accessibility.replaceText(multi, {40, 0}, "x")) << "past the end";

    ASSERT_TRUE(field->sync());
    const Rect labelFrame = points(*field->frame("label"));
    const auto label =
        accessibility.elementAtPosition(accessibility.systemWideElement(), {labelFrame.midX(), labelFrame.midY()});
    ASSERT_TRUE(label);
    EXPECT_FALSE(accessibility.replaceText(*label, {0, 0}, "x"));
    EXPECT_EQ(field->text("multi"), "Goodbye 👍🏽?");
}

TEST_P(AtspiFieldTest, PasswordFieldsAreSecureAndNeverGiveTheirText)
{
    testing::ensureQtGuiApplication();
    auto field = start(GetParam());
    AccessibilityElement password = focus(*field, "password");
    keyboard.type("Secret1");
    ASSERT_TRUE(field->waitFor([&] { return field->text("password") == "*******"; }));
    EXPECT_EQ(textOf(password, "AXRole"), "AXTextField");
    EXPECT_EQ(textOf(password, "AXSubrole"), "AXSecureTextField");
    EXPECT_EQ(textOf(password, "AXValue").value_or("").find("Secret"), std::string::npos);

    QtTextMeasurer measurer;
    const FocusPlatformServices services{accessibility, screens, measurer};
    const auto application = workspace.runningApplication(field->processIdentifier());
    ASSERT_TRUE(application);
    const FocusSnapshot snapshot = FocusSnapshotResolver().resolve(services, password, *application, 1);
    EXPECT_EQ(snapshot.capability, FocusCapability::blocked("Secure text input is active."));
}

TEST_P(AtspiFieldTest, TheSnapshotResolverReadsTheRealField)
{
    testing::ensureQtGuiApplication();
    auto field = start(GetParam());
    AccessibilityElement single = typedSingle(*field);
    ASSERT_TRUE(waitUntil([&] { return selection(single) == AccessibilityRange{9, 0}; }));

    QtTextMeasurer measurer;
    const FocusPlatformServices services{accessibility, screens, measurer};
    const auto application = workspace.runningApplication(field->processIdentifier());
    ASSERT_TRUE(application);
    const FocusSnapshot snapshot = FocusSnapshotResolver().resolve(services, single, *application, 1);
    ASSERT_TRUE(snapshot.capability.isSupported()) << snapshot.capability.reason();
    ASSERT_TRUE(snapshot.context);
    EXPECT_EQ(snapshot.context->precedingText, "The quick");
    EXPECT_EQ(snapshot.context->selection, (CharacterRange{9, 0}));
    const auto space = screens.screenSpace();
    const FieldBox box = *field->frame("single");
    const Rect frame =
        space->yUpPoints(XPixelRect{double(box.x), double(box.y), double(box.width), double(box.height)});
    const Rect caret = snapshot.context->caretRect;
    EXPECT_GE(caret.midX(), frame.minX());
    EXPECT_LE(caret.midX(), frame.maxX());
    EXPECT_GE(caret.midY(), frame.minY());
    EXPECT_LE(caret.midY(), frame.maxY());

    AccessibilityElement multi = focus(*field, "multi");
    field->send("set multi The quick");
    field->send("select multi 0 3");
    ASSERT_TRUE(waitUntil([&] { return selection(multi) == AccessibilityRange{0, 3}; }));
    const FocusSnapshot selected = FocusSnapshotResolver().resolve(services, multi, *application, 2);
    EXPECT_EQ(selected.capability, FocusCapability::blocked("Text is currently selected."));
}

TEST_P(AtspiFieldTest, FontOfTheAttributeRunAtTheCaret)
{
    struct Case {
        TestFieldToolkit toolkit;
        const char* field;
        std::optional<std::string> name;
        double size;
    };
    for (const Case& expected :
         {Case{TestFieldToolkit::gtk, "single", "Sans", 13.33}, Case{TestFieldToolkit::qt, "multi", "Sans Serif", 12},
          Case{TestFieldToolkit::qt, "single", std::nullopt, 0}}) {
        if (expected.toolkit != GetParam()) {
            continue;
        }
        auto field = start(GetParam());
        AccessibilityElement element = focus(*field, expected.field);
        field->send(std::string("set ") + expected.field + " Some text");
        ASSERT_TRUE(field->waitFor([&] { return field->text(expected.field) == "Some text"; }));
        const auto font = read(element, "AXFont");
        if (!expected.name) {
            EXPECT_FALSE(font) << expected.field << " has no attribute runs";
            continue;
        }
        ASSERT_TRUE(font && font->as<AccessibilityDictionary>()) << expected.field;
        const auto& entries = *font->as<AccessibilityDictionary>();
        EXPECT_EQ(entries.at("AXFontName"), AccessibilityValue(*expected.name));
        EXPECT_NEAR(entries.at("AXFontSize").as<AccessibilityNumber>()->doubleValue(), expected.size, 0.01);
    }
}

TEST_P(AtspiFieldTest, ObserversHearTheirElementsAfterTheChange)
{
    const TestFieldToolkit other = GetParam() == TestFieldToolkit::qt ? TestFieldToolkit::gtk : TestFieldToolkit::qt;
    auto otherField = start(other);
    auto field = start(GetParam());
    AccessibilityElement single = focus(*field, "single");
    const ProcessIdentifier process = field->processIdentifier();
    const AccessibilityElement application = accessibility.applicationElement(process);

    struct Heard {
        AccessibilityElement element;
        std::string notification;
        bool onMainThread;
    };
    std::vector<Heard> heard;
    auto observer = accessibility.createObserver(
        process, [&](const AccessibilityElement& element, std::string_view notification, void*) {
            heard.push_back({element, std::string(notification), executor.isMainThread()});
        });
    ASSERT_TRUE(observer);
    std::unique_ptr<AccessibilityObserver> live = std::move(observer).value();
    for (const char* notification : {"AXValueChanged", "AXSelectedTextChanged"}) {
        ASSERT_TRUE(live->addNotification(single, notification, nullptr));
    }
    for (const char* notification : {"AXFocusedUIElementChanged", "AXFocusedWindowChanged"}) {
        ASSERT_TRUE(live->addNotification(application, notification, nullptr));
    }
    EXPECT_FALSE(live->addNotification(single, "AXValueChanged", nullptr)) << "registered already";
    EXPECT_FALSE(live->addNotification(accessibility.applicationElement(otherField->processIdentifier()),
                                       "AXFocusedUIElementChanged", nullptr))
        << "an element of another process";
    live->attachToMainLoop();

    int otherHeard = 0;
    auto otherObserver =
        accessibility
            .createObserver(otherField->processIdentifier(),
                            [&](const AccessibilityElement&, std::string_view, void*) { ++otherHeard; })
            .value();
    ASSERT_TRUE(otherObserver->addNotification(accessibility.applicationElement(otherField->processIdentifier()),
                                               "AXFocusedUIElementChanged", nullptr));
    otherObserver->attachToMainLoop();

    keyboard.type("ab");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "ab"; }));
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(heard.begin(), heard.end(),
                             [](const Heard& h) { return h.notification == "AXValueChanged"; }) >= 2 &&
               std::any_of(heard.begin(), heard.end(),
                           [](const Heard& h) { return h.notification == "AXSelectedTextChanged"; });
    }));
    for (const Heard& each : heard) {
        EXPECT_TRUE(each.onMainThread);
        if (each.notification == "AXValueChanged" || each.notification == "AXSelectedTextChanged") {
            EXPECT_EQ(each.element, single) << each.notification;
        }
    }

    heard.clear();
    AccessibilityElement multi = focus(*field, "multi");
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
            return h.notification == "AXFocusedUIElementChanged" && h.element == multi;
        });
    }));
    drainEvents(multi);
    EXPECT_EQ(otherHeard, 0);

    // After a removal and a detach, nothing more arrives, also of events already on their way.
    ASSERT_TRUE(live->removeNotification(application, "AXFocusedUIElementChanged"));
    EXPECT_FALSE(live->removeNotification(application, "AXFocusedUIElementChanged"));
    focus(*field, "single");
    keyboard.type("c");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "abc"; }));
    live->detachFromMainLoop();
    heard.clear();
    drainEvents(single);
    EXPECT_TRUE(heard.empty());
}

TEST_P(AtspiFieldTest, ReplacedAndQuitElementsFail)
{
    auto field = start(GetParam());
    AccessibilityElement single = focus(*field, "single");
    ASSERT_EQ(textOf(single, "AXRole"), "AXTextField");
    field->send("recreate single");
    ASSERT_TRUE(field->sync());
    std::optional<AccessibilityElement> fresh;
    ASSERT_TRUE(waitUntil([&] {
        fresh = focusedElement();
        return fresh && *fresh != single && textOf(*fresh, "AXTitle") == "single";
    }));
    EXPECT_NE(fresh->hash(), single.hash());
    EXPECT_FALSE(accessibility.attributeValue(single, "AXValue"));

    field.reset();
    // The role can come from the accessibility library's cache until the bus has told it that
    // the application left, which a busy bus does a moment later.
    EXPECT_TRUE(waitUntil([&] { return !accessibility.attributeValue(*fresh, "AXRole"); }));
    EXPECT_FALSE(accessibility.attributeValue(*fresh, "AXValue"));
    EXPECT_FALSE(accessibility.setAttributeValue(*fresh, "AXValue", "late"));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AtspiFieldTest, ::testing::Values(TestFieldToolkit::qt, TestFieldToolkit::gtk),
                         toolkitName);

// A window manager frames the windows: GTK reports its window with the frame's decoration, Qt
// without; either way the field and its caret stand where the program shows them.
using AtspiUnderAWindowManagerTest = AtspiFieldTest;

TEST_P(AtspiUnderAWindowManagerTest, FramesAndCaretsStandWhereTheProgramShowsThem)
{
    auto field = start(GetParam());
    AccessibilityElement single = typedSingle(*field);
    ASSERT_TRUE(waitUntil([&] { return selection(single) == AccessibilityRange{9, 0}; }));
    expectFrameMatches(*field, single, "single", 1);
    expectCaretMatches(*field, single, "single", 9);
}

// While another client grabs the keyboard (this program grabs it at each press of an accept
// key), the toolkit takes the focused state from its window: the field it focused is still the
// focus, and its text still reads.
TEST_P(AtspiUnderAWindowManagerTest, AKeyboardGrabOfAnotherClientLeavesTheFocusWhereItWas)
{
    auto field = start(GetParam());
    AccessibilityElement single = typedSingle(*field);

    const std::unique_ptr<Display, std::function<void(Display*)>> grabber(XOpenDisplay(nullptr), [](Display* display) {
        XUngrabKeyboard(display, CurrentTime);
        XCloseDisplay(display);
    });
    ASSERT_TRUE(grabber);
    ASSERT_EQ(XGrabKeyboard(grabber.get(), DefaultRootWindow(grabber.get()), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XSync(grabber.get(), False);
    // The toolkit has heard of the grab once the field no longer says it is focused.
    ASSERT_TRUE(waitUntil([&] { return read(single, "AXFocused") == AccessibilityValue(false); }))
        << "the grab never took the focused state from the field";

    expectFocusedWithItsText(single);
}

// At the instant of another client's keyboard grab GTK may have taken the focused state from the
// field while its window still reads as active: no element of the window claims the focus then,
// and the field it focused last still holds it. (Here the application itself leaves no widget
// focused in its active window, which reads the same.)
TEST_P(AtspiUnderAWindowManagerTest, AnActiveWindowWithNoFocusedElementKeepsItsLastField)
{
    auto field = start(GetParam());
    AccessibilityElement single = typedSingle(*field);

    field->send("unfocus single");
    ASSERT_TRUE(waitUntil([&] { return read(single, "AXFocused") == AccessibilityValue(false); }))
        << "the field never gave up its focused state";

    expectFocusedWithItsText(single);

    // Another element that claims the focus has it.
    AccessibilityElement multi = focus(*field, "multi");
    const auto moved = focusedElement();
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, multi);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AtspiUnderAWindowManagerTest,
                         ::testing::Values(TestFieldToolkit::qt, TestFieldToolkit::gtk), toolkitName);

class AtspiApplicationsTest : public AccessibilityFixture, public ::testing::Test {};

TEST_F(AtspiApplicationsTest, AStoppedApplicationFailsFastWhileOthersKeepWorking)
{
    auto qt = start(TestFieldToolkit::qt);
    AccessibilityElement qtField = focus(*qt, "single");
    auto gtk = start(TestFieldToolkit::gtk);
    AccessibilityElement gtkField = focus(*gtk, "single");
    ASSERT_TRUE(accessibility.attributeValue(qtField, "AXValue"));

    ASSERT_EQ(kill(qt->processIdentifier(), SIGSTOP), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    EXPECT_FALSE(accessibility.attributeValue(qtField, "AXValue"));
    EXPECT_LT(elapsed(), 0.5);
    for (int request = 0; request < 9; ++request) {
        EXPECT_FALSE(accessibility.attributeValue(qtField, "AXValue"));
    }
    EXPECT_LT(elapsed(), 0.6);
    EXPECT_TRUE(accessibility.attributeValue(gtkField, "AXValue"));

    ASSERT_EQ(kill(qt->processIdentifier(), SIGCONT), 0);
    EXPECT_TRUE(waitUntil([&] { return accessibility.attributeValue(qtField, "AXValue").ok(); }, 3.0));
}

// The text and the caret are two requests: keys landing between them (the user's, or this
// program's own accept) leave a caret past the end of the text read. The reading then takes the
// text again and never reports a field without a caret, which would end the suggestion shown.
TEST_F(AtspiApplicationsTest, KeysLandingBetweenTheTextAndTheCaretGiveAFreshReading)
{
    auto field = start(TestFieldToolkit::gtk);
    AccessibilityElement single = typedSingle(*field);

    for (const int typed : {1, 2}) {
        SCOPED_TRACE(typed);
        field->send("type-before-caret-read single " + std::to_string(typed));
        ASSERT_TRUE(field->sync());
        const std::string expected = *field->text("single") + std::string(typed, 'x');
        const platform::Accessibility::ReadBatch batch(accessibility);
        const auto range = accessibility.attributeValue(single, "AXSelectedTextRange");
        ASSERT_TRUE(range);
        const auto length = static_cast<std::int64_t>(expected.size());
        EXPECT_EQ(range.value(), AccessibilityValue(AccessibilityRange{length, 0}));
        EXPECT_EQ(accessibility.attributeValue(single, "AXValue").value(), AccessibilityValue(expected));
    }
}

TEST_F(AtspiApplicationsTest, PromptingSwitchesAccessibilityOnAndNotifiesOnce)
{
    setAccessibilityEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return !accessibility.isProcessTrusted(); }));
    int notified = 0;
    const auto subscription = accessibility.observeTrustChanges([&] { ++notified; });

    EXPECT_TRUE(accessibility.isProcessTrustedPrompting());
    EXPECT_EQ(accessibility.trustPromptCount(), 1U);
    EXPECT_TRUE(accessibility.isProcessTrusted());
    // The bus's own change signal came before the answer to the switch; one more question to
    // the bus lets it through before the count.
    EXPECT_TRUE(accessibility.isProcessTrusted());
    // On a busy machine the signal can come a moment later still; once come, it stays one.
    EXPECT_TRUE(waitUntil([&] { return notified > 0; }, 2.0));
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_EQ(notified, 1);

    // A Qt program started now exposes its text without being told to.
    TestFieldOptions options;
    options.qtAccessibility = false;
    auto field = start(TestFieldToolkit::qt, options);
    AccessibilityElement single = focus(*field, "single");
    field->send("set single exposed");
    EXPECT_TRUE(waitUntil([&] { return textOf(single, "AXValue") == "exposed"; }));
}

TEST_F(AtspiApplicationsTest, AQtProgramScaledByItselfMatchesItsOwnReports)
{
    TestFieldOptions options;
    options.environment = {"QT_SCALE_FACTOR=2"};
    auto field = start(TestFieldToolkit::qt, options);
    AccessibilityElement single = typedSingle(*field);
    ASSERT_TRUE(field->sync());

    expectFrameMatches(*field, single, "single", 2);
    // Qt's character extents of a line edit sit 2 of its own pixels left of its cursor
    // rectangle, which its scale factor doubles.
    expectCaretMatches(*field, single, "single", 9, 4);
}

class AtspiOwnWindowTest : public AccessibilityFixture, public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "quillora-accessibility-tests";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
            static QApplication* application = new QApplication(argc, argv);
            (void)application;
        }
    }

    // Whether the accessibility registry lists an application of this process, asked of the
    // library directly (the registry and the bus answer, never the application).
    static bool onTheBus()
    {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        bool found = false;
        const gint count = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint index = 0; index < count && !found; ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop, index, nullptr);
            if (child != nullptr) {
                found = atspi_accessible_get_process_id(child, nullptr) == static_cast<guint>(getpid());
                g_object_unref(child);
            }
        }
        g_object_unref(desktop);
        return found;
    }
};

TEST_F(AtspiOwnWindowTest, ThisProcessIsNeverReadNorCalled)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "the suite needs a run of its own";
    QLineEdit own;
    own.setWindowTitle("Own accessibility window");
    own.setText("own text");
    own.setGeometry(600, 500, 300, 40);
    own.show();
    own.activateWindow();
    own.setFocus();
    ASSERT_TRUE(waitUntil([&] { return accessibility.isProcessTrusted() && onTheBus(); }))
        << "this process's window is on the accessibility bus";
    ASSERT_TRUE(waitUntil([&] {
        const auto frontmost = workspace.frontmostApplication();
        return frontmost && frontmost->processIdentifier == static_cast<ProcessIdentifier>(getpid());
    }));

    EXPECT_FALSE(focusedElement());
    const Rect frame = points(FieldBox{600, 500, 300, 40});
    EXPECT_FALSE(accessibility.elementAtPosition(accessibility.systemWideElement(), {frame.midX(), frame.midY()}));
    const AccessibilityElement self = accessibility.applicationElement(static_cast<ProcessIdentifier>(getpid()));
    EXPECT_FALSE(accessibility.attributeValue(self, "AXFocusedWindow"));
    EXPECT_FALSE(accessibility.attributeNames(self));
    EXPECT_EQ(accessibility.callCount(static_cast<ProcessIdentifier>(getpid())), 0U);
}

class AtspiWithoutAccessibilityBusTest : public AccessibilityFixture, public ::testing::Test {};

TEST_F(AtspiWithoutAccessibilityBusTest, IsNotTrustedAndFailsEveryRequest)
{
    EXPECT_FALSE(accessibility.isProcessTrusted());
    EXPECT_FALSE(accessibility.isProcessTrustedPrompting());
    EXPECT_FALSE(accessibility.attributeValue(accessibility.systemWideElement(), "AXFocusedUIElement"));
    EXPECT_FALSE(accessibility.elementAtPosition(accessibility.systemWideElement(), {100, 100}));
}

}  // namespace
}  // namespace quillora::platform
