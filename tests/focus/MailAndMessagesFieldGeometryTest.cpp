#include "focus/MailAndMessagesFieldGeometry.h"

#include "support/GeometryPrinting.h"
#include "support/ScriptedCaretAnswers.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using platform::AccessibilityArray;
using platform::AccessibilityURL;
using ElementId = platform::SimulatedDesktop::ElementId;

// Screen space throughout (origin at the bottom left, y upward); the simulated elements report
// their frames in accessibility space.
struct MailMessagesTest : ::testing::Test {
    ElementId element(ElementId parent, std::string role, std::optional<Rect> frame = std::nullopt,
                      platform::AccessibilityDictionary attributes = {})
    {
        return desktop.addElement(parent, {std::move(role), std::nullopt,
                                           frame ? std::optional(answers.flipped(*frame)) : std::nullopt,
                                           std::move(attributes)});
    }
    ElementId valued(ElementId parent, std::string value)
    {
        return element(parent, "AXStaticText", std::nullopt, {{"AXValue", std::move(value)}});
    }
    std::string bodyText(ElementId body) { return mailComposeBodyText(fixture.accessibility, fixture.handle(body)); }
    std::optional<double> contentHeight(ElementId field, Rect frame, double line = 18)
    {
        return messagesTextContentHeight(services, fixture.handle(field), frame, line);
    }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    testing::SimulatedFieldBuilder builder{desktop};
    testing::ScriptedCaretAnswers answers{desktop, fixture.screens};
    testing::SimulatedFieldBuilder::Application app = builder.application("Mail", "com.apple.mail");
};

TEST_F(MailMessagesTest, MailBodyText)
{
    const ElementId body = element(app.window, "AXWebArea", std::nullopt, {{"AXValue", ""}});
    const ElementId first = valued(body, "A\u00A0line");
    valued(body, "B");
    EXPECT_EQ(bodyText(body), "A line\nB");

    // The root comes back through a cycle: its value is never taken, nor anything twice.
    desktop.setAttribute(first, "AXChildren", AccessibilityArray{fixture.handle(body)});
    EXPECT_EQ(bodyText(body), "A line\nB");

    // A value of the body itself is the text.
    desktop.setAttribute(body, "AXValue", "Dear\u00A0Ann");
    EXPECT_EQ(bodyText(body), "Dear Ann");

    // Nothing is expanded below depth 5: the value at depth 6 is the last one read.
    const ElementId deep = element(app.window, "AXGroup");
    ElementId parent = deep;
    for (int depth = 1; depth <= 8; ++depth) {
        parent = valued(parent, std::to_string(depth));
    }
    EXPECT_EQ(bodyText(deep), "1\n2\n3\n4\n5\n6");
}

TEST_F(MailMessagesTest, MailBodyTextStopsAfter160Elements)
{
    const ElementId body = element(app.window, "AXGroup");
    for (int index = 0; index < 170; ++index) {
        valued(body, "x");
    }
    // The body and 159 children.
    EXPECT_EQ(bodyText(body).size(), 159 * 2 - 1);
}

TEST_F(MailMessagesTest, UrlOfTheElementItself)
{
    const ElementId url = element(app.window, "AXWebArea", std::nullopt, {{"AXURL", AccessibilityURL{"about:blank"}}});
    const ElementId text = element(app.window, "AXWebArea", std::nullopt, {{"AXURL", "https://example.com/"}});
    const ElementId number = element(app.window, "AXWebArea", std::nullopt, {{"AXURL", 3}});
    EXPECT_EQ(axURLString(fixture.accessibility, fixture.handle(url)), "about:blank");
    EXPECT_EQ(axURLString(fixture.accessibility, fixture.handle(text)), "https://example.com/");
    EXPECT_EQ(axURLString(fixture.accessibility, fixture.handle(number)), std::nullopt);
    EXPECT_EQ(axURLString(fixture.accessibility, fixture.handle(app.window)), std::nullopt);
}

TEST(MailCaretEstimateTest, FromTheTextsLines)
{
    const Rect frame{100, 100, 400, 200};
    EXPECT_EQ(mailComposeCaretEstimate("", frame), (Rect{124, 300 - 32, 2, 18}));
    EXPECT_EQ(mailComposeCaretEstimate("", {100, 100, 400, 30}), (Rect{124, 104, 2, 18}));
    EXPECT_EQ(mailComposeCaretEstimate("Hi\nyou", frame), (Rect{124 + 3 * 7.2, 300 - 50, 2, 18}));
    // Right-to-left text mirrors it from the right edge.
    EXPECT_EQ(mailComposeCaretEstimate("שלום", frame), (Rect{500 - 24 - 4 * 7.2, 268, 2, 18}));
    // The width never passes the frame less 48 points.
    EXPECT_EQ(mailComposeCaretEstimate(std::string(100, 'a'), frame).x, 100 + 24 + 352);
}

TEST(MessagesLineTest, AttachmentsFollowedByOneLine)
{
    platform::ScriptedTextMeasurer measurer;  // 7.5 points a character in the 15-point font
    struct Case {
        std::string text;
        double width;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"\uFFFC\nhi", 300, true},
        {"\uFFFC \uFFFC\n\n hi", 300, true},
        {"x\uFFFC\nhi", 300, false},  // something visible before the last line
        {"\uFFFC\nx\nhi", 300, false},
        {"hi", 300, false},  // a single line
        {"\uFFFC", 300, false},
        {"\uFFFC\n  ", 300, false},  // an empty last line
        {"\n\uFFFC\nhi", 300, false},  // no attachment on the first line
        {"\uFFFC\r\nhi", 300, true},
        {"\uFFFC\n" + std::string(36, 'a'), 300, true},  // 270 points in 276
        {"\uFFFC\n" + std::string(37, 'a'), 300, false},
        {"\uFFFC\nhi", 20, false},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(messagesAttachmentLineFits(measurer, entry.text, entry.width), entry.fits)
            << ::testing::PrintToString(entry.text) << " in " << entry.width;
    }

    EXPECT_FALSE(containsVisibleCharacter(""));
    EXPECT_FALSE(containsVisibleCharacter(" \uFFFC\n\u00A0\u2028"));
    EXPECT_TRUE(containsVisibleCharacter("\u200B"));  // not White_Space
    EXPECT_TRUE(containsObjectReplacementCharacter("a\uFFFC"));
    EXPECT_FALSE(containsObjectReplacementCharacter("a"));
}

TEST(CoveredRectsTest, ContainmentAndCoveredExtent)
{
    const Rect container{0, 0, 100, 100};
    const Rect inside{10, 10, 20, 20};
    const Rect atTheTop{10, 80, 20, 20};  // shares the top edge: stays
    const Rect atTheRight{80, 10, 20, 20};
    const std::vector<Rect> rects = {inside, container, atTheTop, container, atTheRight};
    EXPECT_EQ(removingContainedRects(rects), (std::vector<Rect>{container, atTheTop, container, atTheRight}));

    EXPECT_EQ(coveredVerticalExtent(std::vector<Rect>{}), 0);
    EXPECT_EQ(coveredVerticalExtent(std::vector<Rect>{{0, 14, 10, 10}, {0, 0, 10, 10}}), 24);  // 4 apart: one
    EXPECT_EQ(coveredVerticalExtent(std::vector<Rect>{{0, 0, 10, 10}, {0, 17, 10, 10}}), 20);  // 7 apart: two
    EXPECT_EQ(coveredVerticalExtent(std::vector<Rect>{{0, 0, 10, 30}, {0, 5, 10, 10}, {0, 40, 10, 5}}), 35);
}

TEST_F(MailMessagesTest, MessagesContentHeight)
{
    const Rect frame{100, 100, 400, 120};
    const ElementId group = element(app.window, "AXGroup", frame);
    const ElementId field = element(group, "AXTextArea", frame);
    EXPECT_EQ(contentHeight(field, frame), std::nullopt);

    // Large views inside the field and its parent count; text, buttons and small views do not.
    element(field, "AXGroup", Rect{120, 150, 200, 60});
    element(field, "AXImage", Rect{120, 146, 200, 10});  // too low
    element(field, "AXStaticText", Rect{120, 100, 300, 50});
    element(group, "AXButton", Rect{120, 100, 300, 50});
    element(group, "AXGroup", Rect{120, 100, 71, 50});  // too narrow
    element(group, "AXGroup", Rect{120, 100, 481, 50});  // wider than the field and 80 points
    element(group, "AXGroup", Rect{120, 100, 300, 87});  // too tall for the field
    EXPECT_EQ(contentHeight(field, frame), 60);
    element(group, "AXGroup", Rect{130, 100, 300, 48});  // 2 points below the first view
    EXPECT_EQ(contentHeight(field, frame), 110);
}

TEST_F(MailMessagesTest, MessagesWalkStopsAfter240ElementsOverItsRoots)
{
    const Rect frame{100, 100, 400, 120};
    const ElementId group = element(app.window, "AXGroup", frame);
    const ElementId field = element(group, "AXTextArea", frame);
    for (int index = 0; index < 150; ++index) {
        element(field, "AXGroup");
    }
    // The field and its 150 children, the group, then its children: the field again (not
    // counted) and 88 more make 240.
    std::vector<ElementId> siblings;
    for (int index = 0; index < 100; ++index) {
        siblings.push_back(element(group, "AXGroup"));
    }
    desktop.setFrame(siblings[88], answers.flipped({120, 150, 200, 60}));
    EXPECT_EQ(contentHeight(field, frame), std::nullopt);
    desktop.setFrame(siblings[87], answers.flipped({120, 150, 200, 60}));
    EXPECT_EQ(contentHeight(field, frame), 60);

    EXPECT_EQ(messagesCandidateRoots(fixture.accessibility, fixture.handle(field)),
              (std::vector{fixture.handle(field), fixture.handle(group), fixture.handle(app.window)}));
}

}  // namespace
}  // namespace quillora
