#include "focus/FocusSnapshotResolver.h"

#include "support/ScriptedCaretAnswers.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::AccessibilityArray;
using platform::AccessibilityElement;
using platform::AccessibilityRange;
using Request = platform::SimulatedAccessibility::Request;
using testing::SimulatedFieldBuilder;
using ElementId = platform::SimulatedDesktop::ElementId;
using Kind = platform::SimulatedTextFieldKind;

struct CandidateSearchTest : ::testing::Test {
    ElementId group(ElementId parent, std::optional<foundation::Rect> frame = std::nullopt)
    {
        return desktop.addElement(parent, {"AXGroup", std::nullopt, frame, {}});
    }
    ElementId field(ElementId parent, Kind kind = Kind::singleLine, foundation::Rect frame = {100, 100, 300, 24})
    {
        return builder.textField(parent, {.kind = kind, .frame = frame, .text = "Hi", .focused = false});
    }
    std::vector<AccessibilityElement> handles(const std::vector<ElementId>& ids) const
    {
        std::vector<AccessibilityElement> result;
        for (const ElementId id : ids) {
            result.push_back(fixture.handle(id));
        }
        return result;
    }
    std::vector<AccessibilityElement> candidates(ElementId focused)
    {
        FocusSnapshotAXReadCache cache(fixture.accessibility);
        return FocusSnapshotResolver::candidateElements(services, fixture.handle(focused), cache);
    }
    std::vector<AccessibilityElement> descendants(ElementId root)
    {
        FocusSnapshotAXReadCache cache(fixture.accessibility);
        return FocusSnapshotResolver::editableDescendants(services, fixture.handle(root), cache);
    }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    SimulatedFieldBuilder builder{desktop};
    testing::ScriptedCaretAnswers answers{desktop, fixture.screens};
    SimulatedFieldBuilder::Application safari = builder.application("Safari", "com.apple.Safari");
};

TEST_F(CandidateSearchTest, OrderOfAFocusedTextField)
{
    // window > web area > group > field; the group also holds a label, the web area a sidebar
    // with a search field far from the caret.
    const ElementId webArea = builder.webArea(safari.window, "https://example.com", {0, 0, 1000, 700});
    const ElementId form = group(webArea);
    const ElementId focused = field(form, Kind::multiLine);
    const ElementId label = desktop.addElement(form, {"AXStaticText", std::nullopt, std::nullopt, {}});
    const ElementId sidebar = group(webArea);
    const ElementId search = field(sidebar, Kind::search, {700, 600, 200, 24});
    desktop.focus(focused);
    // The label is a child of the web area too: it keeps its first place.
    desktop.setAttribute(webArea, "AXChildren",
                         AccessibilityArray{fixture.handle(form), fixture.handle(sidebar), fixture.handle(label)});

    EXPECT_EQ(candidates(focused), handles({focused, form, webArea, label, sidebar, search}));

    // The field is never searched for descendants, even when it lists a marker selection.
    FocusSnapshotAXReadCache cache(fixture.accessibility);
    answers.answerMarkerBounds(focused, {100, 100, 2, 20});
    EXPECT_FALSE(
        FocusSnapshotResolver::shouldSearchEditableDescendants(fixture.accessibility, fixture.handle(focused), cache));
    EXPECT_TRUE(
        FocusSnapshotResolver::shouldSearchEditableDescendants(fixture.accessibility, fixture.handle(webArea), cache));
    const ElementId editableArea = builder.webArea(safari.window, "https://example.org", {0, 0, 10, 10});
    desktop.setAttribute(editableArea, "AXEditable", true);
    EXPECT_FALSE(FocusSnapshotResolver::shouldSearchEditableDescendants(fixture.accessibility,
                                                                        fixture.handle(editableArea), cache));
    EXPECT_FALSE(
        FocusSnapshotResolver::shouldSearchEditableDescendants(fixture.accessibility, fixture.handle(form), cache));
}

TEST_F(CandidateSearchTest, AFocusedWebAreaYieldsAtMostEightDescendants)
{
    const ElementId webArea = builder.webArea(safari.window, "https://example.com", {0, 0, 1000, 700});
    std::vector<ElementId> rows;
    std::vector<ElementId> fields;
    for (int index = 0; index < 10; ++index) {
        rows.push_back(group(webArea));
        fields.push_back(field(rows.back(), Kind::singleLine, {100, 100.0 + 30 * index, 300, 24}));
    }
    desktop.focus(webArea);

    // The web area, the window and the application, the rows, then the first 8 fields of the
    // walk (all score alike).
    std::vector<ElementId> expected = {webArea, safari.window, safari.element};
    expected.insert(expected.end(), rows.begin(), rows.end());
    expected.insert(expected.end(), fields.begin(), fields.begin() + 8);
    EXPECT_EQ(candidates(webArea), handles(expected));
}

TEST_F(CandidateSearchTest, DescendantScores)
{
    const ElementId root = builder.webArea(safari.window, "https://example.com", {0, 0, 1000, 700});
    desktop.focus(root);
    const foundation::Rect caret{200, 400, 2, 20};  // screen space, as every frame below
    answers.answerMarkerBounds(root, caret);
    FocusSnapshotAXReadCache cache(fixture.accessibility);
    const auto caretReference = answers.flipped(caret);

    struct Case {
        std::string_view label;
        std::string role;
        bool editable = false;
        std::optional<AccessibilityRange> selection;
        bool value = false;
        foundation::Rect frame{600, 100, 200, 24};  // far from the caret
        bool focused = false;
        std::optional<std::string> title;
        std::optional<std::int64_t> score;  // none: not a candidate
    };
    const foundation::Rect atCaret{150, 395, 300, 30};
    const std::vector<Case> cases = {
        {"everything but focus", "AXTextArea", true, AccessibilityRange{3, 0}, true, atCaret, false, "Reply", 669},
        {"focused", "AXTextArea", true, AccessibilityRange{3, 0}, true, atCaret, true, "Reply", 1669},
        {"text field, selected text", "AXTextField", false, AccessibilityRange{0, 2}, false, {}, false, {}, 401},
        {"search field, caret", "AXSearchField", false, AccessibilityRange{0, 0}, false, {}, false, {}, 409},
        {"combo box", "AXComboBox", false, AccessibilityRange{0, 0}, false, {}, false, {}, 409},
        {"editable text", "AXEditableText", false, AccessibilityRange{0, 0}, false, {}, false, {}, 389},
        {"document with a caret", "AXDocument", false, AccessibilityRange{0, 0}, false, {}, false, {}, 348},
        {"document at the caret", "AXDocument", false, {}, false, atCaret, false, {}, 90},
        {"document elsewhere", "AXDocument", false, {}, false, {}, false, {}, {}},
        {"editable group", "AXGroup", true, AccessibilityRange{0, 0}, false, {}, false, {}, 318},
        {"group", "AXGroup", false, AccessibilityRange{0, 0}, true, atCaret, false, {}, {}},
        {"compose hint", "AXTextField", false, AccessibilityRange{0, 0}, false, {}, false, "Write a follow-up", 469},
        {"no hint", "AXTextField", false, AccessibilityRange{0, 0}, false, {}, false, "Subject", 409},
        {"no selection, 20 points away", "AXTextField", false, {}, false, {100, 300, 300, 80}, false, {}, 151},
        {"no selection, 30 points away", "AXTextField", false, {}, false, {100, 300, 300, 70}, false, {}, {}},
        {"static text", "AXStaticText", true, AccessibilityRange{0, 0}, true, atCaret, false, {}, {}},
        {"image", "AXImage", true, AccessibilityRange{0, 0}, true, atCaret, false, {}, {}},
        {"button", "AXButton", true, AccessibilityRange{0, 0}, true, atCaret, false, {}, {}},
        {"link", "AXLink", true, AccessibilityRange{0, 0}, true, atCaret, false, {}, {}},
        {"menu item", "AXMenuItem", true, AccessibilityRange{0, 0}, true, atCaret, false, {}, {}},
    };
    for (const Case& row : cases) {
        const ElementId id = desktop.addElement(root, {row.role, std::nullopt, answers.flipped(row.frame), {}});
        if (row.editable) {
            desktop.setAttribute(id, "AXEditable", true);
        }
        if (row.selection) {
            desktop.setAttribute(id, "AXSelectedTextRange", *row.selection);
        }
        if (row.value) {
            desktop.setAttribute(id, "AXValue", "text");
        }
        if (row.focused) {
            desktop.setAttribute(id, "AXFocused", true);
        }
        if (row.title) {
            desktop.setAttribute(id, "AXTitle", *row.title);
        }
        const auto candidate =
            FocusSnapshotResolver::editableDescendantCandidate(services, fixture.handle(id), 3, caretReference, cache);
        EXPECT_EQ(candidate ? std::optional(candidate->score) : std::nullopt, row.score) << row.label;
        if (candidate) {
            EXPECT_EQ(candidate->depth, 3) << row.label;
            EXPECT_EQ(candidate->element, fixture.handle(id)) << row.label;
        }
    }
}

TEST_F(CandidateSearchTest, DescendantRanking)
{
    // A text area at the marker-range caret ranks above a search field met first.
    const ElementId page = builder.webArea(safari.window, "https://example.com", {0, 0, 1000, 700});
    desktop.focus(page);
    const ElementId search = field(page, Kind::search, {700, 600, 200, 24});
    const ElementId body = field(group(page), Kind::multiLine, {100, 200, 500, 200});
    answers.answerMarkerBounds(page, answers.flipped({120, 380, 2, 18}));
    EXPECT_EQ(descendants(page), handles({body, search}));

    // Equal scores: the smaller depth first, then the walk order.
    const ElementId other = builder.webArea(safari.window, "https://example.org", {0, 0, 1000, 700});
    const ElementId deep = field(group(other));
    const ElementId first = field(other);
    const ElementId second = field(other);
    EXPECT_EQ(descendants(other), handles({first, second, deep}));
}

TEST_F(CandidateSearchTest, DescendantWalkLimits)
{
    // Depth: a field at depth 16 is evaluated, one at depth 17 is never reached.
    const ElementId tall = builder.webArea(safari.window, "https://example.com", {0, 0, 1000, 700});
    ElementId level = tall;
    for (int depth = 1; depth <= 15; ++depth) {
        level = group(level);
    }
    const ElementId atSixteen = field(level);
    field(group(level));  // at depth 17
    EXPECT_EQ(descendants(tall), handles({atSixteen}));

    // Count: the 600th element is evaluated, the 601st never.
    const ElementId wide = builder.webArea(safari.window, "https://example.org", {0, 0, 1000, 700});
    for (int index = 1; index < 600; ++index) {
        desktop.addElement(wide, {"AXGroup", std::nullopt, std::nullopt, {}});
    }
    const ElementId sixHundredth = field(wide);
    field(wide);
    EXPECT_EQ(descendants(wide), handles({sixHundredth}));

    // An element met twice in the walk is evaluated once.
    const ElementId looped = builder.webArea(safari.window, "https://example.net", {0, 0, 1000, 700});
    const ElementId holder = group(looped);
    const ElementId shared = field(holder);
    desktop.setAttribute(holder, "AXChildren", AccessibilityArray{fixture.handle(shared), fixture.handle(looped)});
    EXPECT_EQ(descendants(looped), handles({shared}));
}

TEST_F(CandidateSearchTest, TheReadCacheFetchesNamesOncePerElement)
{
    const ElementId webArea = builder.webArea(safari.window, "https://example.com", {0, 0, 1000, 700});
    const ElementId form = group(webArea);
    const ElementId focused = field(form, Kind::multiLine);
    field(group(webArea), Kind::search);
    desktop.focus(focused);

    fixture.accessibility.resetRequestCounts();
    FocusSnapshotAXReadCache cache(fixture.accessibility);
    const auto first = FocusSnapshotResolver::candidateElements(services, fixture.handle(focused), cache);
    const auto again = FocusSnapshotResolver::candidateElements(services, fixture.handle(focused), cache);
    EXPECT_EQ(first, again);
    for (const AccessibilityElement& element : first) {
        cache.attributeNames(element);
        cache.parameterizedAttributeNames(element);
        cache.parameterizedAttributeNames(element);
        const ElementId id = desktop.resolve(element)->element;
        EXPECT_EQ(fixture.accessibility.requestCount(id, Request::attributeNames), 1U);
        EXPECT_EQ(fixture.accessibility.requestCount(id, Request::parameterizedAttributeNames), 1U);
    }
    // A new resolution has a cache of its own.
    FocusSnapshotAXReadCache next(fixture.accessibility);
    EXPECT_TRUE(next.attributeNames(fixture.handle(focused)).contains("AXValue"));
    EXPECT_EQ(fixture.accessibility.requestCount(focused, Request::attributeNames), 2U);
}

TEST(FrameNearCaretTest, GrownByTwentyFourPoints)
{
    platform::ScriptedScreens screens;
    using Rect = foundation::Rect;
    struct Case {
        std::string_view label;
        std::optional<Rect> caret;
        std::optional<Rect> frame;
        bool near;
    };
    // Accessibility space on the standard screen.
    const std::vector<Case> cases = {
        {"inside", Rect{110, 110, 2, 18}, Rect{100, 100, 300, 30}, true},
        {"23 points below", Rect{110, 153, 2, 18}, Rect{100, 100, 300, 30}, true},
        {"25 points right", Rect{425, 110, 2, 18}, Rect{100, 100, 300, 30}, false},
        {"no caret", std::nullopt, Rect{100, 100, 300, 30}, false},
        {"no frame", Rect{110, 110, 2, 18}, std::nullopt, false},
        {"empty caret", Rect{110, 110, 0, 18}, Rect{100, 100, 300, 30}, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(FocusSnapshotResolver::frameIsNearCaret(screens, row.caret, row.frame), row.near) << row.label;
    }
}

}  // namespace
}  // namespace quillora
