#include "platform/sim/SimulatedDesktop.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;
using ElementId = SimulatedDesktop::ElementId;

std::optional<AccessibilityElement> systemFocusedElement(Accessibility& accessibility)
{
    const auto value = accessibility.attributeValue(accessibility.systemWideElement(), "AXFocusedUIElement");
    if (!value.ok() || !value->as<AccessibilityElement>()) {
        return std::nullopt;
    }
    return *value->as<AccessibilityElement>();
}

TEST(SimulatedDesktopTest, TheSystemWideFocusIsTheFrontmostApplicationsFocusedElement)
{
    SimulatedDesktopFixture fixture;
    const StandardSimulatedDesktop& standard = fixture.standard;
    EXPECT_EQ(systemFocusedElement(fixture.accessibility), fixture.handle(standard.textEdit.textArea));

    fixture.desktop.focus(standard.textEdit.singleLineField);
    EXPECT_EQ(systemFocusedElement(fixture.accessibility), fixture.handle(standard.textEdit.singleLineField));
    EXPECT_EQ(*fixture.read(standard.textEdit.singleLineField, "AXFocused"), AccessibilityValue(true));
    EXPECT_EQ(*fixture.read(standard.textEdit.textArea, "AXFocused"), AccessibilityValue(false));

    ASSERT_TRUE(fixture.desktop.activate(standard.chrome.process));
    EXPECT_EQ(systemFocusedElement(fixture.accessibility), std::nullopt) << "Chrome sleeps";
    EXPECT_EQ(*fixture.read(fixture.desktop.systemWideElement(), "AXFocusedApplication"),
              AccessibilityValue(fixture.accessibility.applicationElement(standard.chrome.process)));
    fixture.desktop.wake(standard.chrome.process);
    EXPECT_EQ(systemFocusedElement(fixture.accessibility), fixture.handle(standard.chrome.textArea));

    const AccessibilityElement calendar = fixture.accessibility.applicationElement(standard.calendar.process);
    EXPECT_EQ(*fixture.accessibility.attributeValue(calendar, "AXFocusedUIElement"),
              AccessibilityValue(fixture.handle(standard.calendar.titleField)))
        << "a background application keeps its own focus";
    const auto window = fixture.accessibility.attributeValue(calendar, "AXFocusedWindow");
    ASSERT_TRUE(window.ok());
    EXPECT_EQ(*fixture.accessibility.attributeValue(*window->as<AccessibilityElement>(), "AXFrame"),
              AccessibilityValue(foundation::Rect{240, 100, 900, 600}));
}

TEST(SimulatedDesktopTest, ParentChainsEndAtTheApplicationElement)
{
    SimulatedDesktopFixture fixture;
    const StandardSimulatedDesktop& standard = fixture.standard;
    fixture.desktop.wake(standard.chrome.process);
    struct Case {
        ElementId element;
        std::vector<std::string> roles;  // from the element up to the application
    };
    const std::vector<Case> cases = {
        {standard.textEdit.textArea, {"AXTextArea", "AXScrollArea", "AXWindow", "AXApplication"}},
        {standard.chrome.textArea, {"AXTextArea", "AXWebArea", "AXGroup", "AXWindow", "AXApplication"}},
        {standard.calendar.dateTimeArea, {"AXDateTimeArea", "AXWindow", "AXApplication"}},
        {standard.safari.passwordField, {"AXTextField", "AXWebArea", "AXWindow", "AXApplication"}},
    };
    for (const Case& entry : cases) {
        AccessibilityElement current = fixture.handle(entry.element);
        std::vector<std::string> roles;
        for (;;) {
            roles.push_back(*fixture.accessibility.attributeValue(current, "AXRole")->as<std::string>());
            const auto parent = fixture.accessibility.attributeValue(current, "AXParent");
            if (!parent.ok()) {
                break;
            }
            current = *parent->as<AccessibilityElement>();
        }
        EXPECT_EQ(roles, entry.roles);
        const ProcessIdentifier process = *fixture.accessibility.processIdentifier(current);
        EXPECT_EQ(current, fixture.accessibility.applicationElement(process));
    }
}

TEST(SimulatedDesktopTest, TheElementAtAPointIsTheDeepestOneInTheFrontmostWindowThere)
{
    SimulatedDesktopFixture fixture;
    const StandardSimulatedDesktop& standard = fixture.standard;
    Accessibility& accessibility = fixture.accessibility;
    struct Case {
        std::string name;
        std::optional<ProcessIdentifier> within;  // none: asked of the system-wide element
        foundation::Point point;
        std::optional<ElementId> expected;
    };
    const std::vector<Case> cases = {
        {"text area of the front window", std::nullopt, {300, 300}, standard.textEdit.textArea},
        {"window outside its elements", std::nullopt, {600, 70}, standard.textEdit.window},
        {"single-line field", std::nullopt, {110, 550}, standard.textEdit.singleLineField},
        {"a window behind, where no other covers it", std::nullopt, {1200, 800}, standard.weChat.messageField},
        {"empty desktop", std::nullopt, {1400, 880}, std::nullopt},
        {"one application's window under another's",
         standard.calendar.process,
         {300, 230},
         standard.calendar.titleField},
        {"one application's window, outside it", standard.calendar.process, {1200, 800}, std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const AccessibilityElement root = entry.within ? accessibility.applicationElement(*entry.within)
                                                       : accessibility.systemWideElement();
        const auto hit = accessibility.elementAtPosition(root, entry.point);
        if (!entry.expected) {
            EXPECT_FALSE(hit.ok());
            continue;
        }
        ASSERT_TRUE(hit.ok());
        EXPECT_EQ(*hit, fixture.handle(*entry.expected));
    }
    EXPECT_FALSE(accessibility.elementAtPosition(fixture.handle(standard.textEdit.window), {300, 300}).ok())
        << "asked only of the system-wide and application elements";
}

TEST(SimulatedDesktopTest, ListenersHearEveryChangeInOrder)
{
    SimulatedDesktopFixture fixture;
    SimulatedDesktop& desktop = fixture.desktop;
    const StandardSimulatedDesktop& standard = fixture.standard;
    std::vector<SimulatedDesktopChange> changes;
    foundation::Subscription subscription =
        desktop.changes().sink([&](const SimulatedDesktopChange& change) { changes.push_back(change); });

    using Kind = SimulatedDesktopChange::Kind;
    const ProcessIdentifier calendar = standard.calendar.process;
    desktop.activate(calendar);
    desktop.focus(standard.calendar.startDatePicker);
    desktop.setText(standard.calendar.titleField, "Lunch");
    desktop.setSelection(standard.calendar.titleField, 0, 5);
    desktop.setSelection(standard.calendar.titleField, 0, 5);  // no change
    desktop.quit(calendar);
    const std::vector<SimulatedDesktopChange> expected = {
        {Kind::applicationActivated, calendar, std::nullopt},
        {Kind::windowsChanged, calendar, std::nullopt},
        {Kind::focusedElementChanged, calendar, standard.calendar.startDatePicker},
        {Kind::valueChanged, calendar, standard.calendar.titleField},
        {Kind::selectionChanged, calendar, standard.calendar.titleField},
        {Kind::selectionChanged, calendar, standard.calendar.titleField},
        {Kind::applicationQuit, calendar, std::nullopt},
        {Kind::windowsChanged, calendar, std::nullopt},
        {Kind::applicationActivated, standard.textEdit.process, std::nullopt},
        {Kind::windowsChanged, standard.textEdit.process, std::nullopt},
    };
    EXPECT_EQ(changes, expected);

    std::vector<ElementId> windows;
    for (const ElementId window : desktop.windowsFrontToBack()) {
        windows.push_back(window);
    }
    EXPECT_EQ(windows, (std::vector<ElementId>{standard.textEdit.window, standard.chrome.window, standard.weChat.window,
                                               standard.safari.window}));
}

TEST(SimulatedDesktopTest, AQuitApplicationsElementsFailEveryRequest)
{
    SimulatedDesktopFixture fixture;
    const StandardSimulatedDesktop& standard = fixture.standard;
    Accessibility& accessibility = fixture.accessibility;
    const AccessibilityElement field = fixture.handle(standard.textEdit.textArea);
    const AccessibilityElement application = accessibility.applicationElement(standard.textEdit.process);

    fixture.desktop.quit(standard.textEdit.process);
    for (const AccessibilityElement& element : {field, application}) {
        EXPECT_EQ(accessibility.attributeValue(element, "AXRole").error(), AccessibilityError::invalidElement);
        EXPECT_FALSE(accessibility.attributeNames(element).ok());
        EXPECT_FALSE(accessibility.parameterizedAttributeNames(element).ok());
        EXPECT_FALSE(
            accessibility.parameterizedAttributeValue(element, "AXStringForRange", AccessibilityRange{0, 0}).ok());
        EXPECT_FALSE(accessibility.setAttributeValue(element, "AXValue", "x").ok());
        EXPECT_FALSE(accessibility.processIdentifier(element).ok());
    }
    EXPECT_FALSE(
        accessibility.attributeValue(accessibility.applicationElement(standard.textEdit.process), "AXRole").ok());

    // The owner of the frontmost remaining window of a regular application comes to the front.
    EXPECT_EQ(fixture.desktop.frontmostApplication(), standard.chrome.process);
    EXPECT_FALSE(fixture.desktop.application(standard.textEdit.process).running);
}

}  // namespace
}  // namespace quillora::platform
