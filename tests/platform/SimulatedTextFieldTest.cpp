#include "platform/sim/SimulatedDesktop.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;
using ElementId = SimulatedDesktop::ElementId;

// A field of the given kind framed (100, 200, 300, 60) in a window of TextEdit; characters are
// 8 pt wide and lines 18 pt high.
ElementId addField(SimulatedDesktopFixture& fixture, std::string text,
                   SimulatedTextFieldKind kind = SimulatedTextFieldKind::multiLine)
{
    SimulatedDesktop::TextFieldSpec spec;
    spec.kind = kind;
    spec.frame = {100, 200, 300, 60};
    spec.text = std::move(text);
    return fixture.desktop.addTextField(fixture.standard.textEdit.window, std::move(spec));
}

AccessibilityValue range(std::int64_t location, std::int64_t length) { return AccessibilityRange{location, length}; }

TEST(SimulatedTextFieldTest, TextSelectionAndGeometryOfLiveFields)
{
    struct Case {
        std::string name;
        std::string text;
        SimulatedTextFieldKind kind;
        std::function<void(SimulatedDesktop&, ElementId)> change;  // may be null
        std::string attribute;
        std::optional<AccessibilityValue> parameter;
        std::optional<AccessibilityValue> expected;  // none: the read fails
    };
    using Kind = SimulatedTextFieldKind;
    const auto caretAt = [](std::size_t position) {
        return [position](SimulatedDesktop& desktop, ElementId field) { desktop.setSelection(field, position, 0); };
    };
    const std::vector<Case> cases = {
        {"caret moved to 4", "ab\ncd", Kind::multiLine, caretAt(4), "AXSelectedTextRange", std::nullopt, range(4, 0)},
        {"string across a line feed", "ab\ncd", Kind::multiLine, nullptr, "AXStringForRange", range(1, 3), "b\nc"},
        {"bounds of the first character", "ab\ncd", Kind::multiLine, nullptr, "AXBoundsForRange", range(0, 1),
         foundation::Rect{104, 204, 8, 18}},
        {"bounds of the caret on the second line", "ab\ncd", Kind::multiLine, nullptr, "AXBoundsForRange", range(4, 0),
         foundation::Rect{112, 222, 1, 18}},
        {"bounds across lines cover both", "ab\ncd", Kind::multiLine, nullptr, "AXBoundsForRange", range(1, 3),
         foundation::Rect{104, 204, 16, 36}},
        {"bounds past the end", "ab\ncd", Kind::multiLine, nullptr, "AXBoundsForRange", range(4, 2), std::nullopt},
        {"string past the end", "ab\ncd", Kind::multiLine, nullptr, "AXStringForRange", range(6, 0), std::nullopt},
        {"negative range", "ab\ncd", Kind::multiLine, nullptr, "AXStringForRange", range(-1, 2), std::nullopt},
        {"caret after an emoji counts UTF-16 units", "\U0001F44D\U0001F3FD", Kind::multiLine, nullptr,
         "AXSelectedTextRange", std::nullopt, range(4, 0)},
        {"emoji read whole", "\U0001F44D\U0001F3FD", Kind::multiLine, nullptr, "AXStringForRange", range(0, 4),
         "\U0001F44D\U0001F3FD"},
        {"emoji is one character wide", "\U0001F44D\U0001F3FD", Kind::multiLine, nullptr, "AXBoundsForRange",
         range(4, 0), foundation::Rect{112, 204, 1, 18}},
        {"secure field shows a bullet per character", "abc", Kind::secure, nullptr, "AXValue", std::nullopt,
         "\u2022\u2022\u2022"},
        {"secure field counts bullets", "a\U0001F44D\U0001F3FD", Kind::secure, nullptr, "AXSelectedTextRange",
         std::nullopt, range(2, 0)},
        // 36 characters fit the 292 pt inner width; the word that crosses it wraps whole.
        {"text area wraps before a word", std::string(30, 'a') + " bbbbbbbbbb", Kind::multiLine, nullptr,
         "AXBoundsForRange", range(31, 1), foundation::Rect{104, 222, 8, 18}},
        {"single-line field does not wrap", std::string(30, 'a') + " bbbbbbbbbb", Kind::singleLine, nullptr,
         "AXBoundsForRange", range(31, 1), foundation::Rect{352, 204, 8, 18}},
        {"edit replaces a range and puts the caret after it", "hello world", Kind::singleLine,
         [](SimulatedDesktop& desktop, ElementId field) { EXPECT_TRUE(desktop.replaceText(field, 0, 5, "goodbye")); },
         "AXSelectedTextRange", std::nullopt, range(7, 0)},
        {"edit past the end changes nothing", "hello", Kind::singleLine,
         [](SimulatedDesktop& desktop, ElementId field) { EXPECT_FALSE(desktop.replaceText(field, 4, 2, "x")); },
         "AXValue", std::nullopt, "hello"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SimulatedDesktopFixture fixture;
        const ElementId field = addField(fixture, entry.text, entry.kind);
        if (entry.change) {
            entry.change(fixture.desktop, field);
        }
        const auto value = entry.parameter ? fixture.read(field, entry.attribute, *entry.parameter)
                                           : fixture.read(field, entry.attribute);
        if (!entry.expected) {
            EXPECT_FALSE(value.ok());
            continue;
        }
        ASSERT_TRUE(value.ok()) << ::testing::PrintToString(value.error());
        EXPECT_EQ(*value, *entry.expected);
    }
}

TEST(SimulatedTextFieldTest, ProviderBehavioursShowThroughTheInterface)
{
    struct Case {
        std::string name;
        SimulatedProviderBehaviours behaviours;
        std::function<void(SimulatedDesktopFixture&, ElementId)> check;
    };
    const auto behaviours = [](auto set) {
        SimulatedProviderBehaviours result;
        set(result);
        return result;
    };
    const auto parameterizedNames = [](SimulatedDesktopFixture& fixture, ElementId field) {
        const auto names = fixture.accessibility.parameterizedAttributeNames(fixture.handle(field));
        return std::set<std::string>(names->begin(), names->end());
    };
    const auto attributeNames = [](SimulatedDesktopFixture& fixture, ElementId field) {
        const auto names = fixture.accessibility.attributeNames(fixture.handle(field));
        return std::set<std::string>(names->begin(), names->end());
    };
    const std::vector<Case> cases = {
        {"zero-width caret bounds", behaviours([](auto& b) { b.zeroWidthCaretBounds = true; }),
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_EQ(*fixture.read(field, "AXBoundsForRange", range(4, 0)),
                       AccessibilityValue(foundation::Rect{112, 222, 0, 18}));
             EXPECT_EQ(*fixture.read(field, "AXBoundsForRange", range(0, 1)),
                       AccessibilityValue(foundation::Rect{104, 204, 8, 18}));
         }},
        {"bounds are the whole field", behaviours([](auto& b) { b.boundsAreWholeField = true; }),
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_EQ(*fixture.read(field, "AXBoundsForRange", range(4, 0)),
                       AccessibilityValue(foundation::Rect{100, 200, 300, 60}));
         }},
        {"no range bounds", behaviours([](auto& b) { b.noRangeBounds = true; }),
         [&](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_FALSE(parameterizedNames(fixture, field).contains("AXBoundsForRange"));
             EXPECT_FALSE(fixture.read(field, "AXBoundsForRange", range(4, 0)).ok());
             EXPECT_TRUE(fixture.read(field, "AXStringForRange", range(0, 5)).ok());
         }},
        {"strings only up to 3 units", behaviours([](auto& b) { b.stringForRangeMaximumLength = 3; }),
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_EQ(*fixture.read(field, "AXStringForRange", range(1, 3)), AccessibilityValue("b\nc"));
             EXPECT_FALSE(fixture.read(field, "AXStringForRange", range(0, 4)).ok());
         }},
        {"device pixels", behaviours([](auto& b) { b.devicePixelScale = 2; }),
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_EQ(*fixture.read(field, "AXBoundsForRange", range(0, 1)),
                       AccessibilityValue(foundation::Rect{208, 408, 16, 36}));
             EXPECT_EQ(*fixture.read(field, "AXFrame"), AccessibilityValue(foundation::Rect{100, 200, 300, 60}))
                 << "the frame stays in points";
         }},
        {"bounds far from the field", behaviours([](auto& b) {
             b.boundsOffset = {0, 500};
         }),
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_EQ(*fixture.read(field, "AXBoundsForRange", range(0, 1)),
                       AccessibilityValue(foundation::Rect{104, 704, 8, 18}));
         }},
        {"text only in static text children", behaviours([](auto& b) { b.textOnlyInStaticTextChildren = true; }),
         [&](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_FALSE(fixture.read(field, "AXValue").ok());
             EXPECT_FALSE(attributeNames(fixture, field).contains("AXValue"));
             EXPECT_FALSE(fixture.read(field, "AXStringForRange", range(0, 1)).ok());
             const auto children = fixture.read(field, "AXChildren");
             const AccessibilityArray& runs = *children->as<AccessibilityArray>();
             ASSERT_EQ(runs.size(), 2U);
             const std::vector<std::pair<std::string, foundation::Rect>> expected = {{"ab", {104, 204, 16, 18}},
                                                                                     {"cd", {104, 222, 16, 18}}};
             for (std::size_t index = 0; index < runs.size(); ++index) {
                 const AccessibilityElement& run = *runs[index].as<AccessibilityElement>();
                 EXPECT_EQ(*fixture.accessibility.attributeValue(run, "AXRole"), AccessibilityValue("AXStaticText"));
                 EXPECT_EQ(*fixture.accessibility.attributeValue(run, "AXValue"),
                           AccessibilityValue(expected[index].first));
                 EXPECT_EQ(*fixture.accessibility.attributeValue(run, "AXFrame"),
                           AccessibilityValue(expected[index].second));
             }
             fixture.desktop.replaceText(field, 2, 1, " ");  // one line now
             EXPECT_EQ(fixture.read(field, "AXChildren")->as<AccessibilityArray>()->size(), 1U);
             EXPECT_FALSE(fixture.accessibility.attributeValue(*runs[1].as<AccessibilityElement>(), "AXValue").ok());
         }},
        {"caret only through text markers", behaviours([](auto& b) { b.caretOnlyThroughTextMarkers = true; }),
         [&](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_FALSE(fixture.read(field, "AXSelectedTextRange").ok());
             EXPECT_FALSE(parameterizedNames(fixture, field).contains("AXBoundsForRange"));
             fixture.desktop.setSelection(field, 4, 0);
             const auto marker = fixture.read(field, "AXSelectedTextMarkerRange");
             ASSERT_EQ(marker->type(), AccessibilityValue::Type::textMarkerRange);
             EXPECT_EQ(*fixture.read(field, "AXBoundsForTextMarkerRange", *marker),
                       AccessibilityValue(foundation::Rect{112, 222, 1, 18}));
             EXPECT_FALSE(fixture.read(field, "AXBoundsForTextMarkerRange", range(4, 0)).ok());
             fixture.desktop.replaceElementObject(field);
             EXPECT_FALSE(fixture.read(field, "AXBoundsForTextMarkerRange", *marker).ok())
                 << "a replaced field's markers fail";
         }},
        {"no text at all", behaviours([](auto& b) { b.exposesNoText = true; }),
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             EXPECT_EQ(*fixture.read(field, "AXValue"), AccessibilityValue(""));
             EXPECT_EQ(*fixture.read(field, "AXSelectedTextRange"), range(0, 0));
             EXPECT_FALSE(fixture.read(field, "AXStringForRange", range(0, 1)).ok());
             EXPECT_FALSE(fixture.read(field, "AXBoundsForRange", range(0, 0)).ok());
             EXPECT_FALSE(fixture.accessibility.setAttributeValue(fixture.handle(field), "AXValue", "x").ok());
             EXPECT_EQ(fixture.desktop.textField(field).text, "ab\ncd") << "the application keeps its text";
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SimulatedDesktopFixture fixture;
        const ElementId field = addField(fixture, "ab\ncd");
        fixture.desktop.setProviderBehaviours(field, entry.behaviours);
        entry.check(fixture, field);
    }
}

TEST(SimulatedTextFieldTest, WebAreasGiveTheirFocusedFieldsCaretThroughTextMarkers)
{
    SimulatedDesktopFixture fixture;
    const auto& safari = fixture.standard.safari;
    fixture.desktop.setText(safari.emailField, "me@example.com");
    fixture.desktop.focus(safari.emailField);
    fixture.desktop.setSelection(safari.emailField, 2, 0);

    const auto marker = fixture.read(safari.webArea, "AXSelectedTextMarkerRange");
    ASSERT_TRUE(marker.ok());
    EXPECT_EQ(*fixture.read(safari.webArea, "AXBoundsForTextMarkerRange", *marker),
              AccessibilityValue(foundation::Rect{420, 304, 1, 18}));

    fixture.desktop.focus(safari.window);
    EXPECT_FALSE(fixture.read(safari.webArea, "AXSelectedTextMarkerRange").ok()) << "no focused field in it";
}

TEST(SimulatedTextFieldTest, AParentCycleCanBeWalkedWithoutTheModelLooping)
{
    SimulatedDesktopFixture fixture;
    const ElementId first = fixture.desktop.addElement(
        fixture.standard.textEdit.window, {"AXGroup", std::nullopt, foundation::Rect{80, 60, 100, 20}, {}});
    const ElementId second = fixture.desktop.addElement(first, {"AXGroup", std::nullopt, std::nullopt, {}});
    fixture.desktop.setAttribute(first, "AXParent", fixture.handle(second));

    AccessibilityElement current = fixture.handle(second);
    std::vector<AccessibilityElement> walked;
    for (int step = 0; step < 6; ++step) {
        walked.push_back(current);
        current = *fixture.accessibility.attributeValue(current, "AXParent")->as<AccessibilityElement>();
    }
    EXPECT_EQ(walked[0], walked[2]);
    EXPECT_EQ(walked[1], walked[3]);
    // The model's own questions still end: the window, the hit test and the children.
    EXPECT_EQ(*fixture.read(second, "AXWindow"), AccessibilityValue(fixture.handle(fixture.standard.textEdit.window)));
    EXPECT_EQ(*fixture.accessibility.elementAtPosition(fixture.accessibility.systemWideElement(), {90, 65}),
              fixture.handle(first));
    EXPECT_EQ(fixture.read(first, "AXChildren")->as<AccessibilityArray>()->size(), 1U);
}

}  // namespace
}  // namespace quillora::platform
