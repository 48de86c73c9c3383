#include "focus/AccessibilityElementAccess.h"

#include "support/GeometryPrinting.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

using platform::AccessibilityArray;
using platform::AccessibilityAttributedText;
using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityRange;
using platform::AccessibilityURL;
using platform::AccessibilityValue;
using testing::SimulatedFieldBuilder;
using ElementId = platform::SimulatedDesktop::ElementId;

// A Notes window with a field "Hello world" and, in a group, a web page whose field is focused.
struct AccessorFixture : ::testing::Test {
    AccessorFixture()
    {
        SimulatedFieldBuilder builder(fixture.desktop);
        notes = builder.application("Notes", "com.apple.Notes");
        field = builder.textField(notes.window, {.frame = {100, 100, 300, 24}, .text = "Hello world"});
        group = fixture.desktop.addElement(notes.window, {"AXGroup", std::nullopt, std::nullopt, {}});
        webArea = builder.webArea(group, "https://WWW.Example.com/x", {0, 40, 1000, 600});
        webField = builder.textField(webArea, {.frame = {100, 200, 400, 24}, .text = "Hi"});
    }

    AccessibilityElement handle(ElementId element) const { return fixture.handle(element); }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedAccessibility& accessibility = fixture.accessibility;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    SimulatedFieldBuilder::Application notes;
    ElementId group{};
    ElementId webArea{};
    ElementId webField{};
    ElementId field{};
};

TEST_F(AccessorFixture, TypedReadsAnswerOnlyTheirOwnType)
{
    struct Case {
        std::string_view label;
        std::optional<AccessibilityValue> value;  // none: the attribute is absent
        std::optional<AccessibilityError> error;
        std::optional<std::string> text;
        std::optional<bool> boolean;
        std::optional<AccessibilityRange> range;
        std::optional<foundation::Rect> rect;
    };
    const std::vector<Case> cases = {
        {"text", AccessibilityValue("abc"), std::nullopt, "abc", std::nullopt, std::nullopt, std::nullopt},
        {"empty text", AccessibilityValue(""), std::nullopt, "", std::nullopt, std::nullopt, std::nullopt},
        {"attributed text", AccessibilityAttributedText{"abc", {{{0, 3}, "Helvetica", 13}}}, std::nullopt, "abc",
         std::nullopt, std::nullopt, std::nullopt},
        {"Boolean", AccessibilityValue(true), std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
        {"integer 0", AccessibilityValue(0), std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"number 2.5", AccessibilityValue(2.5), std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
        {"range", AccessibilityRange{2, 3}, std::nullopt, std::nullopt, std::nullopt, AccessibilityRange{2, 3},
         std::nullopt},
        {"rectangle", foundation::Rect{1, 2, 3, 4}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         foundation::Rect{1, 2, 3, 4}},
        {"point", foundation::Point{1, 2}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"URL", AccessibilityURL{"https://example.com"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"error", AccessibilityValue("abc"), AccessibilityError::cannotComplete, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
        {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    int index = 0;
    for (const Case& row : cases) {
        const std::string attribute = "AXProbe" + std::to_string(index++);
        if (row.value) {
            desktop.setAttribute(field, attribute, *row.value);
        }
        if (row.error) {
            desktop.setAttributeError(field, attribute, *row.error);
        }
        EXPECT_EQ(axStringAttribute(accessibility, attribute, handle(field)), row.text) << row.label;
        EXPECT_EQ(axBoolAttribute(accessibility, attribute, handle(field)), row.boolean) << row.label;
        EXPECT_EQ(axRangeAttribute(accessibility, attribute, handle(field)), row.range) << row.label;
        EXPECT_EQ(axRectAttribute(accessibility, attribute, handle(field)), row.rect) << row.label;
    }
    desktop.setAttribute(field, "AXValue", AccessibilityAttributedText{"Hello world", {}});
    EXPECT_EQ(axStringAttribute(accessibility, "AXValue", handle(field)), "Hello world");
}

TEST_F(AccessorFixture, ElementsNamesAndParents)
{
    EXPECT_EQ(axSystemFocusedElement(accessibility), handle(webField));
    EXPECT_EQ(axParent(accessibility, handle(webField)), handle(webArea));
    EXPECT_EQ(axParent(accessibility, handle(notes.element)), std::nullopt);
    desktop.setAttribute(webField, "AXParent", "the web area");
    EXPECT_EQ(axParent(accessibility, handle(webField)), std::nullopt);

    desktop.setAttribute(group, "AXChildren",
                         AccessibilityArray{handle(field), "caption", 7, handle(webArea), AccessibilityValue(true)});
    EXPECT_EQ(axChildren(accessibility, handle(group)), (std::vector{handle(field), handle(webArea)}));
    desktop.setAttributeError(group, "AXChildren", AccessibilityError::failure);
    EXPECT_TRUE(axChildren(accessibility, handle(group)).empty());
    desktop.setAttribute(webArea, "AXChildren", "not a list");
    EXPECT_TRUE(axChildren(accessibility, handle(webArea)).empty());

    const std::vector<std::string> names = axAttributeNames(accessibility, handle(field));
    EXPECT_NE(std::find(names.begin(), names.end(), "AXValue"), names.end());
    const std::vector<std::string> parameterized = axParameterizedAttributeNames(accessibility, handle(field));
    EXPECT_NE(std::find(parameterized.begin(), parameterized.end(), "AXStringForRange"), parameterized.end());
    desktop.quit(notes.process);
    EXPECT_TRUE(axAttributeNames(accessibility, handle(field)).empty());
    EXPECT_TRUE(axParameterizedAttributeNames(accessibility, handle(field)).empty());
    EXPECT_EQ(axSystemFocusedElement(accessibility), handle(fixture.standard.textEdit.textArea));
}

TEST_F(AccessorFixture, RangeParameterizedReads)
{
    const AccessibilityElement target = handle(field);
    EXPECT_EQ(axRangeAttribute(accessibility, "AXSelectedTextRange", target), (AccessibilityRange{11, 0}));
    const ElementId selected =
        SimulatedFieldBuilder(desktop).textField(notes.window, {.text = "Hello world", .selection = {{6, 5}}});
    EXPECT_EQ(axRangeAttribute(accessibility, "AXSelectedTextRange", handle(selected)), (AccessibilityRange{6, 5}));
    EXPECT_EQ(axParameterizedString(accessibility, "AXStringForRange", 6, 5, target), "world");
    EXPECT_EQ(axParameterizedString(accessibility, "AXAttributedStringForRange", 0, 5, target), "Hello");
    EXPECT_EQ(axParameterizedString(accessibility, "AXStringForRange", 6, 50, target), std::nullopt);
    EXPECT_EQ(axParameterizedString(accessibility, "AXBoundsForRange", 0, 1, target), std::nullopt);
    EXPECT_EQ(axParameterizedRect(accessibility, "AXBoundsForRange", 0, 1, target), desktop.layout(field).bounds(0, 1));
    EXPECT_EQ(axParameterizedRect(accessibility, "AXStringForRange", 0, 1, target), std::nullopt);

    // Nothing is asked of the application for an empty or a negative range.
    accessibility.resetRequestCounts();
    EXPECT_EQ(axParameterizedString(accessibility, "AXStringForRange", 3, 0, target), "");
    EXPECT_EQ(axParameterizedString(accessibility, "AXStringForRange", -1, 2, target), std::nullopt);
    EXPECT_EQ(axParameterizedString(accessibility, "AXStringForRange", 0, -2, target), std::nullopt);
    EXPECT_EQ(axParameterizedString(accessibility, "AXStringForRange", -1, 0, target), std::nullopt);
    EXPECT_EQ(axParameterizedRect(accessibility, "AXBoundsForRange", -1, 1, target), std::nullopt);
    EXPECT_EQ(accessibility.requestCount(), 0U);
}

TEST_F(AccessorFixture, IdentityIsTheProcessAndTheElementObject)
{
    const std::string hash = std::to_string(handle(field).hash());
    EXPECT_EQ(axElementIdentifier(accessibility, handle(field)), std::to_string(notes.process) + "-" + hash);
    desktop.setProcessIdentifierReadFails(field, true);
    EXPECT_EQ(axElementIdentifier(accessibility, handle(field)), "0-" + hash);
    desktop.setProcessIdentifierReadFails(field, false);
    desktop.replaceElementObject(field);
    EXPECT_NE(axElementIdentifier(accessibility, handle(field)), std::to_string(notes.process) + "-" + hash);

    // Two desktops number their element objects alike: the group of the first and the
    // application element of the second's second process are the same object number, so the
    // same hash, in another process.
    platform::SimulatedDesktop first(fixture.measurer);
    platform::SimulatedDesktop second(fixture.measurer);
    platform::SimulatedAccessibility firstAccessibility(first);
    platform::SimulatedAccessibility secondAccessibility(second);
    const auto firstNotes = SimulatedFieldBuilder(first).application("Notes", "com.apple.Notes");
    const ElementId firstGroup = first.addElement(firstNotes.window, {"AXGroup", std::nullopt, std::nullopt, {}});
    SimulatedFieldBuilder(second).application("Notes", "com.apple.Notes");
    const auto secondMail = SimulatedFieldBuilder(second).application("Mail", "com.apple.mail");
    const AccessibilityElement a = first.handle(firstGroup);
    const AccessibilityElement b = second.handle(secondMail.element);
    ASSERT_EQ(a.hash(), b.hash());
    EXPECT_NE(axElementIdentifier(firstAccessibility, a), axElementIdentifier(secondAccessibility, b));
}

TEST_F(AccessorFixture, WebURLDomainIsTheNormalisedHost)
{
    const std::vector<std::pair<std::optional<AccessibilityValue>, std::optional<std::string>>> cases = {
        {AccessibilityURL{"https://WWW.Example.com/x"}, "example.com"},
        {AccessibilityValue("https://user@docs.example.org:8443/a?b#c"), "docs.example.org"},
        {AccessibilityURL{"about:blank"}, std::nullopt},
        {AccessibilityURL{"file:///tmp/page.html"}, std::nullopt},
        {AccessibilityValue("example.com/page"), std::nullopt},
        {AccessibilityValue("https://exa mple.com/"), std::nullopt},
        {AccessibilityValue("https://bad_host.example/"), std::nullopt},
        {AccessibilityValue("https://www./"), std::nullopt},
        {AccessibilityValue(5), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [url, domain] : cases) {
        const ElementId page = desktop.addElement(group, {"AXWebArea", std::nullopt, std::nullopt, {}});
        if (url) {
            desktop.setAttribute(page, "AXURL", *url);
        }
        EXPECT_EQ(axWebURLDomain(accessibility, handle(page)), domain) << (domain ? *domain : "none");
    }
}

TEST_F(AccessorFixture, EnclosingWebAreaDomainWalksUpToTheDepthLimit)
{
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(webField), 16), "example.com");
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(webField), 2), "example.com");
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(webField), 1), std::nullopt);
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(webArea), 1), "example.com");
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(webArea), 0), std::nullopt);
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(field), 16), std::nullopt);

    // A frame without a host of its own inside the page: the page's domain.
    const ElementId frame = desktop.addElement(webArea, {"AXWebArea", std::nullopt, std::nullopt, {}});
    desktop.setAttribute(frame, "AXURL", AccessibilityURL{"about:blank"});
    const ElementId inner = SimulatedFieldBuilder(desktop).textField(frame, {.focused = false});
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(inner), 16), "example.com");

    // A parent chain that comes back to an element ends the walk.
    desktop.setAttribute(group, "AXParent", AccessibilityValue(handle(webField)));
    desktop.setAttribute(webArea, "AXRole", "AXGroup");
    accessibility.resetRequestCounts();
    EXPECT_EQ(axEnclosingWebAreaDomain(accessibility, handle(webField), 1000), std::nullopt);
    EXPECT_LT(accessibility.requestCount(), 20U);
}

// Each accessor makes the requests it names: n requests let n times the per-request cost pass
// on the uptime clock and count n.
TEST_F(AccessorFixture, EveryRequestCostsTheSimulatedTimeOnce)
{
    constexpr double cost = 0.002;
    desktop.setDefaultRequestCost(cost);
    const AccessibilityElement target = handle(field);
    const AccessibilityElement page = handle(webArea);
    platform::Accessibility& access = accessibility;
    const std::vector<std::tuple<std::string_view, std::function<void()>, std::size_t>> cases = {
        {"focused element", [&] { (void)axSystemFocusedElement(access); }, 1},
        {"attribute names", [&] { (void)axAttributeNames(access, target); }, 1},
        {"parameterized names", [&] { (void)axParameterizedAttributeNames(access, target); }, 1},
        {"text", [&] { (void)axStringAttribute(access, "AXValue", target); }, 1},
        {"range", [&] { (void)axRangeAttribute(access, "AXSelectedTextRange", target); }, 1},
        {"Boolean", [&] { (void)axBoolAttribute(access, "AXFocused", target); }, 1},
        {"rectangle", [&] { (void)axRectAttribute(access, "AXFrame", target); }, 1},
        {"children", [&] { (void)axChildren(access, page); }, 1},
        {"parent", [&] { (void)axParent(access, target); }, 1},
        {"identity", [&] { (void)axElementIdentifier(access, target); }, 1},
        {"marker-range bounds", [&] { (void)axSelectedTextMarkerBounds(access, page); }, 2},
        {"string for a range", [&] { (void)axParameterizedString(access, "AXStringForRange", 0, 5, target); }, 1},
        {"string for an empty range", [&] { (void)axParameterizedString(access, "AXStringForRange", 0, 0, target); },
         0},
        {"bounds for a range", [&] { (void)axParameterizedRect(access, "AXBoundsForRange", 0, 1, target); }, 1},
        {"web domain", [&] { (void)axWebURLDomain(access, page); }, 1},
    };
    for (const auto& [label, call, requests] : cases) {
        accessibility.resetRequestCounts();
        const double before = fixture.executor.uptime();
        call();
        EXPECT_EQ(accessibility.requestCount(), requests) << label;
        EXPECT_NEAR(fixture.executor.uptime() - before, static_cast<double>(requests) * cost, 1e-9) << label;
    }
}

TEST_F(AccessorFixture, MarkerRangeBoundsOfTheWebCaret)
{
    const auto bounds = axSelectedTextMarkerBounds(accessibility, handle(webArea));
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(*bounds, desktop.layout(webField).bounds(2, 0));  // the caret after "Hi"
    EXPECT_EQ(axSelectedTextMarkerBounds(accessibility, handle(field)), std::nullopt);
    desktop.focus(field);
    EXPECT_EQ(axSelectedTextMarkerBounds(accessibility, handle(webArea)), std::nullopt);
}

}  // namespace
}  // namespace quillora
