#include "focus/CalendarAccessibilityCaptureGuard.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

TEST(CalendarCaptureRuleTest, DecidesFromTheClickedElement)
{
    const std::optional<std::string> calendar = "com.apple.iCal";
    const std::optional<std::string> none;
    struct Case {
        bool current;
        std::optional<std::string> bundle;
        std::optional<std::string> role;
        std::optional<std::string> identifier;
        bool expected;
    };
    const std::vector<Case> cases = {
        {true, "com.apple.TextEdit", "AXDateTimeArea", none, false},
        {false, calendar, "AXDateTimeArea", none, true},
        {false, none, "AXButton", "end-timepicker", true},
        {false, calendar, none, "date-time-button", true},
        {true, calendar, none, none, true},
        {false, calendar, none, none, false},
        {true, calendar, "AXTextField", none, false},
        {true, calendar, "AXComboBox", "title", false},
        {true, calendar, "AXButton", "save", true},
        {false, calendar, "AXButton", "save", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldSuppressCalendarCapture(c.current, c.bundle, c.role, c.identifier), c.expected)
            << c.current << " " << c.bundle.value_or("-") << " " << c.role.value_or("-") << " "
            << c.identifier.value_or("-");
    }
}

struct CalendarAccessibilityCaptureGuardTest : ::testing::Test {
    CalendarAccessibilityCaptureGuardTest()
    {
        fixture.desktop.activate(fixture.standard.calendar.process);
        fixture.executor.runUntilIdle();
        guard.start();
    }
    using Button = platform::SimulatedUserInput::MouseButton;
    void click(platform::SimulatedDesktop::ElementId element, Button button = Button::left)
    {
        const foundation::Rect frame = *fixture.desktop.element(element).frame;
        fixture.userInput.click({frame.midX(), frame.midY()}, button);
        fixture.executor.runUntilIdle();
    }
    const platform::StandardSimulatedDesktop& standard() const { return fixture.standard; }

    testing::SimulatedDesktopFixture fixture;
    CalendarAccessibilityCaptureGuard guard{fixture.eventTaps, fixture.workspace, fixture.accessibility};
};

TEST_F(CalendarAccessibilityCaptureGuardTest, PausesOnDateControlsAndResumesOnTextFields)
{
    ASSERT_TRUE(guard.hasTap());
    click(standard().calendar.startDatePicker);
    EXPECT_TRUE(guard.isSuppressingCapture);
    click(standard().calendar.titleField);
    EXPECT_FALSE(guard.isSuppressingCapture);

    click(standard().calendar.dateTimeArea, Button::right);
    EXPECT_TRUE(guard.isSuppressingCapture) << "a right-click counts";
    click(standard().calendar.titleField, Button::other);
    EXPECT_TRUE(guard.isSuppressingCapture) << "a middle click does not";
    click(standard().calendar.window);
    EXPECT_TRUE(guard.isSuppressingCapture) << "another control keeps the state";
}

TEST_F(CalendarAccessibilityCaptureGuardTest, ClicksInOtherApplicationsCostNothingWhileCapturing)
{
    fixture.desktop.activate(standard().textEdit.process);
    fixture.executor.runUntilIdle();
    fixture.accessibility.resetRequestCounts();
    click(standard().textEdit.textArea);
    EXPECT_EQ(fixture.accessibility.requestCount(), 0u);
    EXPECT_FALSE(guard.isSuppressingCapture);
}

TEST(CalendarAccessibilityCaptureGuardTapTest, RetriesAFailedTapCreation)
{
    testing::SimulatedDesktopFixture fixture;
    CalendarAccessibilityCaptureGuard guard{fixture.eventTaps, fixture.workspace, fixture.accessibility};
    fixture.eventTaps.setTapCreationFails(true);
    guard.start();
    EXPECT_FALSE(guard.hasTap());
    fixture.eventTaps.setTapCreationFails(false);
    guard.start();
    EXPECT_TRUE(guard.hasTap());
}

}  // namespace
}  // namespace quillora
