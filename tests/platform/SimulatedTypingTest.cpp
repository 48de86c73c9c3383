#include "platform/sim/SimulatedApplicationInput.h"

#include "foundation/Utf8.h"
#include "platform/KeyCodes.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;
using ElementId = SimulatedDesktop::ElementId;
namespace text = foundation::text;

// A field's text with its caret shown as "|".
std::string withCaret(const SimulatedDesktop& desktop, ElementId field)
{
    const SimulatedDesktop::TextField& state = desktop.textField(field);
    std::string shown = state.text;
    if (state.selection.length == 0) {
        shown.insert(*text::byteOffsetFromUtf16(state.text, static_cast<std::size_t>(state.selection.location)), "|");
    }
    return shown;
}

std::string withoutCaret(std::string shown) { return shown.erase(shown.find('|'), 1); }

void setWithCaret(SimulatedDesktop& desktop, ElementId field, const std::string& shown)
{
    desktop.setText(field, withoutCaret(shown));
    desktop.setSelection(field, text::utf16Length(shown.substr(0, shown.find('|'))), 0);
}

// Records the value and selection notifications of one field.
struct ObservedField {
    ObservedField(SimulatedDesktopFixture& fixture, ElementId field)
    {
        observer = fixture.accessibility
                       .createObserver(fixture.desktop.element(field).processIdentifier,
                                       [this](const AccessibilityElement&, std::string_view notification, void*) {
                                           notifications.emplace_back(notification);
                                       })
                       .value();
        EXPECT_TRUE(observer->addNotification(fixture.handle(field), "AXValueChanged", nullptr).ok());
        EXPECT_TRUE(observer->addNotification(fixture.handle(field), "AXSelectedTextChanged", nullptr).ok());
        observer->attachToMainLoop();
    }

    std::unique_ptr<AccessibilityObserver> observer;
    std::vector<std::string> notifications;
};

TEST(SimulatedTypingTest, KeysEditTheFocusedFieldThroughTheModel)
{
    using Input = std::function<void(SimulatedUserInput&)>;
    const auto key = [](std::uint16_t code, ModifierFlags flags = 0) {
        return [=](SimulatedUserInput& input) { input.pressKey(code, flags); };
    };
    const auto type = [](std::string typed) { return [=](SimulatedUserInput& input) { input.typeText(typed); }; };
    struct Case {
        const char* description;
        bool multiLine;
        std::string before;
        Input input;
        std::string after;
    };
    const std::vector<Case> cases{
        {"typing", false, "abc|", type("d"), "abcd|"},
        {"Delete", false, "ab|c", key(keyCode::deleteBackward), "a|c"},
        {"Delete removes a whole emoji", false, "a\U0001F44D\U0001F3FD|", key(keyCode::deleteBackward), "a|"},
        {"Forward Delete", false, "a|bc", key(keyCode::deleteForward), "a|c"},
        {"Left", false, "ab|", key(keyCode::leftArrow), "a|b"},
        {"Command-A then typing", false, "hello|",
         [](SimulatedUserInput& input) {
             input.pressKey(keyCode::a, modifierFlag::command);
             input.typeText("x");
         },
         "x|"},
        {"Command-V", false, "hello |", key(keyCode::v, modifierFlag::command), "hello world|"},
        {"Command-Option-Shift-V", false, "hello |",
         key(keyCode::v, modifierFlag::command | modifierFlag::option | modifierFlag::shift), "hello world|"},
        {"Return in a text area", true, "ab|", key(keyCode::returnKey), "ab\n|"},
        {"Return in a single-line field", false, "ab|", key(keyCode::returnKey), "ab|"},
        {"Tab in a text area", true, "ab|", key(keyCode::tab), "ab\t|"},
        {"Control-A", false, "ab|", key(keyCode::a, modifierFlag::control), "ab|"},
        {"Command-Z", false, "ab|", key(keyCode::z, modifierFlag::command), "ab|"},
        {"Up moves a line up", true, "abc\nde|f", key(keyCode::upArrow), "ab|c\ndef"},
        {"Down on the last line goes to the end", true, "abc\nd|ef", key(keyCode::downArrow), "abc\ndef|"},
        {"typed text with Shift and a line break", true, "|", type("Hi!\nOK"), "Hi!\nOK|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        SimulatedDesktopFixture fixture;
        const auto& textEdit = fixture.standard.textEdit;
        const ElementId field = c.multiLine ? textEdit.textArea : textEdit.singleLineField;
        fixture.desktop.focus(field);
        setWithCaret(fixture.desktop, field, c.before);
        fixture.pasteboard.setContents({{Pasteboard::plainTextType}, "world", std::nullopt, {}});
        fixture.executor.runUntilIdle();
        const std::size_t caretBefore = static_cast<std::size_t>(fixture.desktop.textField(field).selection.location);
        const auto boundsBefore =
            *fixture.read(field, "AXBoundsForRange", AccessibilityRange{static_cast<std::int64_t>(caretBefore), 0});
        ObservedField observed(fixture, field);

        c.input(fixture.userInput);
        fixture.executor.runUntilIdle();

        EXPECT_EQ(withCaret(fixture.desktop, field), c.after);
        const SimulatedDesktop::TextField& state = fixture.desktop.textField(field);
        const bool valueChanged = state.text != withoutCaret(c.before);
        const bool caretMoved = static_cast<std::size_t>(state.selection.location) != caretBefore;
        EXPECT_EQ(std::ranges::count(observed.notifications, "AXValueChanged") > 0, valueChanged);
        EXPECT_EQ(std::ranges::count(observed.notifications, "AXSelectedTextChanged") > 0, caretMoved);
        if (caretMoved) {
            EXPECT_NE(*fixture.read(field, "AXBoundsForRange", AccessibilityRange{state.selection.location, 0}),
                      boundsBefore);
        }
    }
}

TEST(SimulatedTypingTest, CutCopyAndPasteGoThroughThePasteboardButNeverOutOfASecureField)
{
    SimulatedDesktopFixture fixture;
    const auto commands = [&](std::initializer_list<std::uint16_t> keys) {
        for (const std::uint16_t key : keys) {
            fixture.userInput.pressKey(key, modifierFlag::command);
        }
        fixture.executor.runUntilIdle();
    };
    const auto& textEdit = fixture.standard.textEdit;
    fixture.desktop.setText(textEdit.textArea, "one two");
    fixture.desktop.setSelection(textEdit.textArea, 4, 3);
    commands({keyCode::x, keyCode::a, keyCode::c});
    EXPECT_EQ(fixture.desktop.textField(textEdit.textArea).text, "one ");
    EXPECT_EQ(fixture.pasteboard.plainText(), "one ");
    EXPECT_EQ(fixture.pasteboard.changeCount(), 4) << "a clear and a write per copy";

    // A refusing pasteboard makes a cut keep the text.
    fixture.pasteboard.setRefusesWrites(true);
    commands({keyCode::x});
    EXPECT_EQ(fixture.desktop.textField(textEdit.textArea).text, "one ");
    fixture.pasteboard.setRefusesWrites(false);

    const auto& safari = fixture.standard.safari;
    ASSERT_TRUE(fixture.desktop.activate(safari.process));
    fixture.userInput.typeText("secret");
    commands({keyCode::a, keyCode::c, keyCode::x});
    EXPECT_EQ(fixture.desktop.textField(safari.passwordField).text, "secret");
    EXPECT_EQ(fixture.pasteboard.plainText(), "one ");
}

TEST(SimulatedTypingTest, TabInASingleLineFieldMovesTheFocusToTheWindowsNextTextField)
{
    SimulatedDesktopFixture fixture;
    const auto& safari = fixture.standard.safari;
    ASSERT_TRUE(fixture.desktop.activate(safari.process));
    fixture.desktop.focus(safari.emailField);
    fixture.userInput.typeText("ann\tpw\t");
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.desktop.textField(safari.emailField).text, "ann");
    EXPECT_EQ(fixture.desktop.textField(safari.passwordField).text, "pw");
    EXPECT_EQ(fixture.desktop.application(safari.process).focusedElement, safari.emailField) << "around to the first";
}

TEST(SimulatedTypingTest, TypingUsesTheUsLayoutsKeysWithTheUsersOwnData)
{
    SimulatedDesktopFixture fixture;
    std::vector<InputEvent> seen;
    const auto tap = fixture.recordEvents(eventMask::keyDownAndUp, seen);
    fixture.userInput.typeText("Hi");
    fixture.userInput.pressKey(keyCode::leftArrow);
    fixture.executor.runUntilIdle();

    struct Expected {
        InputEventType type;
        std::uint16_t keyCode;
        ModifierFlags flags;
        std::u16string characters;
    };
    const ModifierFlags arrowFlags = modifierFlag::numericPad | modifierFlag::function;
    const std::vector<Expected> expected{
        {InputEventType::keyDown, 4, modifierFlag::shift, u"H"},
        {InputEventType::keyUp, 4, modifierFlag::shift, u"H"},
        {InputEventType::keyDown, 34, 0, u"i"},
        {InputEventType::keyUp, 34, 0, u"i"},
        {InputEventType::keyDown, keyCode::leftArrow, arrowFlags, u"\uF702"},
        {InputEventType::keyUp, keyCode::leftArrow, arrowFlags, u"\uF702"},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t index = 0; index < seen.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(seen[index].type, expected[index].type);
        EXPECT_EQ(seen[index].keyCode, expected[index].keyCode);
        EXPECT_EQ(seen[index].flags, expected[index].flags);
        EXPECT_EQ(seen[index].characters, expected[index].characters);
        EXPECT_EQ(seen[index].sourceUserData, 0);
    }
}

TEST(SimulatedTypingTest, AClickInABackgroundFieldActivatesItsApplicationAndPutsTheCaretAtTheNearestCharacter)
{
    SimulatedDesktopFixture fixture;
    const auto& calendar = fixture.standard.calendar;
    fixture.desktop.setText(calendar.titleField, "Lunch");
    fixture.desktop.setSelection(calendar.titleField, 0, 0);
    // TextEdit in front, its window moved off the title field (260, 220, 300, 24).
    ASSERT_TRUE(fixture.desktop.activate(calendar.process));
    ASSERT_TRUE(fixture.desktop.activate(fixture.standard.textEdit.process));
    fixture.desktop.setFrame(fixture.standard.textEdit.window, {600, 60, 720, 520});
    fixture.executor.runUntilIdle();

    std::vector<InputEvent> clicks;
    const auto mouseTap = fixture.recordEvents(eventMask::leftAndRightMouseDown, clicks);
    std::vector<RunningApplication> activations;
    const foundation::Subscription subscription = fixture.workspace.didActivateApplication().sink(
        [&](const RunningApplication& application) { activations.push_back(application); });

    // 8 pt per character from 4 pt inside the frame: x = 260 + 4 + 8 * 2.6 lies nearest to 3.
    const foundation::Point point{284.8, 230};
    fixture.userInput.click(point);
    EXPECT_TRUE(clicks.empty());
    fixture.executor.runUntilIdle();

    ASSERT_EQ(clicks.size(), 1U);
    EXPECT_EQ(clicks[0].type, InputEventType::leftMouseDown);
    EXPECT_EQ(clicks[0].location, point);
    EXPECT_EQ(fixture.desktop.frontmostApplication(), calendar.process);
    ASSERT_EQ(activations.size(), 1U);
    EXPECT_EQ(activations[0].bundleIdentifier, "com.apple.iCal");
    EXPECT_EQ(fixture.desktop.application(calendar.process).focusedElement, calendar.titleField);
    EXPECT_EQ(withCaret(fixture.desktop, calendar.titleField), "Lun|ch");
}

TEST(SimulatedTypingTest, AnApplicationWithAnInputDelayHandlesItsKeysLateAndInOrder)
{
    SimulatedDesktopFixture fixture;
    const auto& textEdit = fixture.standard.textEdit;
    fixture.desktop.setInputDelay(textEdit.process, 0.25);
    fixture.userInput.typeText("ab");
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.desktop.textField(textEdit.textArea).text, "");
    fixture.desktop.setInputDelay(textEdit.process, 0);
    fixture.userInput.typeText("c");
    fixture.executor.advance(0.2);
    EXPECT_EQ(fixture.desktop.textField(textEdit.textArea).text, "") << "c waits behind a and b";
    fixture.executor.advance(0.05);
    EXPECT_EQ(fixture.desktop.textField(textEdit.textArea).text, "abc");
}

}  // namespace
}  // namespace quillora::platform
