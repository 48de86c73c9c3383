// The rules of the AT-SPI implementation that need no desktop: text units, caret edges,
// coordinate corrections, font sizes, roles and the object that holds the caret.
#include "platform/linux/atspi/AtspiCaretHolder.h"
#include "platform/linux/atspi/AtspiGeometry.h"
#include "platform/linux/atspi/AtspiRoles.h"
#include "platform/linux/atspi/AtspiTextUnits.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <map>
#include <string>

namespace quillora::platform {
namespace {

TEST(AtspiTextUnitsTest, TheCountTellsTheUnitOnlyWhereTheLengthsDiffer)
{
    struct Case {
        const char* text;
        std::int64_t count;
        std::optional<AtspiTextUnit> unit;
    };
    for (const Case& each : {
             Case{"a👍🏽b", 6, AtspiTextUnit::utf16},
             Case{"a👍🏽b", 4, AtspiTextUnit::codePoint},
             Case{"a👍🏽b", 5, std::nullopt},  // neither: the text changed between the two reads
             Case{"héllo", 5, std::nullopt},  // both lengths agree
             Case{"", 0, std::nullopt},
         }) {
        EXPECT_EQ(AtspiTextUnits::unitOfCount(each.text, each.count), each.unit) << each.text << " " << each.count;
    }
}

TEST(AtspiTextUnitsTest, ConvertsOffsetsAndRefusesSplitPairs)
{
    const std::string text = "a👍🏽b";  // UTF-16: a=0, 👍=1..2, 🏽=3..4, b=5; code points 0..3
    struct Case {
        std::int64_t utf16;
        std::optional<std::int64_t> codePoint;
    };
    for (const Case& each : {Case{0, 0}, Case{1, 1}, Case{2, std::nullopt}, Case{3, 2}, Case{4, std::nullopt},
                             Case{5, 3}, Case{6, 4}, Case{7, std::nullopt}, Case{-1, std::nullopt}}) {
        EXPECT_EQ(AtspiTextUnits::toToolkit(text, each.utf16, AtspiTextUnit::codePoint), each.codePoint) << each.utf16;
        const auto sameUnit = AtspiTextUnits::toToolkit(text, each.utf16, AtspiTextUnit::utf16);
        EXPECT_EQ(sameUnit.has_value(), each.codePoint.has_value()) << each.utf16;
        if (each.codePoint) {
            EXPECT_EQ(AtspiTextUnits::fromToolkit(text, *each.codePoint, AtspiTextUnit::codePoint), each.utf16);
            EXPECT_EQ(AtspiTextUnits::fromToolkit(text, each.utf16, AtspiTextUnit::utf16), each.utf16);
        }
    }
    EXPECT_FALSE(AtspiTextUnits::fromToolkit(text, 5, AtspiTextUnit::codePoint)) << "past the end";
    EXPECT_FALSE(AtspiTextUnits::fromToolkit(text, 2, AtspiTextUnit::utf16)) << "inside a pair";
}

TEST(AtspiGeometryTest, TheCaretIsTheLeadingEdgeElseTheTrailingEdgeOfTheCharacterBefore)
{
    const XPixelRect character{100, 20, 8, 16};
    const XPixelRect before{90, 20, 10, 16};
    const XPixelRect empty{0, 0, 0, 0};
    const XPixelRect zeroWide{100, 20, 0, 16};  // GTK at the end of the text
    struct Case {
        std::optional<XPixelRect> at;
        std::optional<XPixelRect> before;
        bool rightToLeft;
        std::optional<XPixelRect> caret;
    };
    for (const Case& each : {
             Case{character, before, false, XPixelRect{100, 20, 0, 16}},
             Case{character, before, true, XPixelRect{108, 20, 0, 16}},
             Case{zeroWide, before, false, XPixelRect{100, 20, 0, 16}},
             Case{empty, before, false, XPixelRect{100, 20, 0, 16}},  // Qt at the end of the text
             // Qt at the end of a multi-line text: a rectangle on the first line.
             Case{XPixelRect{10, 0, 8, 16}, XPixelRect{90, 20, 10, 16}, false, XPixelRect{100, 20, 0, 16}},
             // A newline at the end: the caret on the next line, below the character before.
             Case{XPixelRect{10, 40, 0, 16}, XPixelRect{90, 20, 10, 16}, false, XPixelRect{10, 40, 0, 16}},
             Case{std::nullopt, before, true, XPixelRect{90, 20, 0, 16}},
             Case{empty, empty, false, std::nullopt},
             Case{std::nullopt, std::nullopt, false, std::nullopt},
         }) {
        EXPECT_EQ(AtspiGeometry::caret(each.at, each.before, each.rightToLeft), each.caret);
    }
}

TEST(AtspiGeometryTest, FontSizesBecomePoints)
{
    EXPECT_NEAR(AtspiGeometry::fontSizeInPoints(10, 96, 1), 13.333, 0.001);
    EXPECT_NEAR(AtspiGeometry::fontSizeInPoints(9, 96, 1), 12, 1e-9);
    EXPECT_NEAR(AtspiGeometry::fontSizeInPoints(10, 192, 2), 13.333, 0.001);
    EXPECT_EQ(AtspiGeometry::united({0, 0, 10, 10}, {20, 5, 10, 10}), (XPixelRect{0, 0, 30, 15}));
}

TEST(AtspiCoordinateCorrectionTest, OneCommonFactorScalesAndARemainingOffsetMoves)
{
    struct Case {
        XPixelRect reported;
        XPixelRect actual;
        AtspiCoordinateCorrection correction;
    };
    for (const Case& each : {
             // Qt under QT_SCALE_FACTOR=2: half the size at half the position.
             Case{{100, 100, 400, 300}, {200, 200, 800, 600}, {2, 0, 0}},
             Case{{100, 100, 400, 300}, {100, 100, 400, 300}, {1, 0, 0}},
             Case{{100, 100, 400, 300}, {101, 100, 401, 300}, {1, 0, 0}},  // within a pixel and 2 %
             Case{{0, 0, 400, 300}, {10, 30, 400, 300}, {1, 10, 30}},
             // Width and height disagree: no factor, only the position.
             Case{{100, 100, 400, 300}, {150, 100, 800, 330}, {1, 50, 0}},
             Case{{100, 100, 0, 0}, {100, 100, 400, 300}, {1, 0, 0}},
         }) {
        EXPECT_EQ(AtspiCoordinateCorrection::measure(each.reported, each.actual), each.correction) << each.actual.width;
    }
    const AtspiCoordinateCorrection scaled{2, 5, 0};
    EXPECT_EQ(scaled.apply({10, 20, 30, 40}), (XPixelRect{25, 40, 60, 80}));
    double x = 0;
    double y = 0;
    scaled.reverse(25, 40, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST(AtspiRolesTest, RolesAndSubroles)
{
    struct Case {
        AtspiRole role;
        bool multiLine;
        const char* expected;
    };
    for (const Case& each : {
             Case{ATSPI_ROLE_ENTRY, false, "AXTextField"},
             Case{ATSPI_ROLE_PASSWORD_TEXT, false, "AXTextField"},
             Case{ATSPI_ROLE_TEXT, false, "AXTextField"},
             Case{ATSPI_ROLE_TEXT, true, "AXTextArea"},
             Case{ATSPI_ROLE_PARAGRAPH, true, "AXTextArea"},
             Case{ATSPI_ROLE_DOCUMENT_TEXT, true, "AXTextArea"},
             Case{ATSPI_ROLE_COMBO_BOX, false, "AXComboBox"},
             Case{ATSPI_ROLE_DOCUMENT_WEB, false, "AXWebArea"},
             Case{ATSPI_ROLE_LABEL, false, "AXStaticText"},
             Case{ATSPI_ROLE_STATIC, false, "AXStaticText"},
             Case{ATSPI_ROLE_TOGGLE_BUTTON, false, "AXButton"},
             Case{ATSPI_ROLE_LINK, false, "AXLink"},
             Case{ATSPI_ROLE_MENU_ITEM, false, "AXMenuItem"},
             Case{ATSPI_ROLE_IMAGE, false, "AXImage"},
             Case{ATSPI_ROLE_DATE_EDITOR, false, "AXDateTimeArea"},
             Case{ATSPI_ROLE_DIALOG, false, "AXWindow"},
             Case{ATSPI_ROLE_APPLICATION, false, "AXApplication"},
             Case{ATSPI_ROLE_PANEL, false, "AXGroup"},
         }) {
        EXPECT_EQ(AtspiRoles::role(each.role, each.multiLine), each.expected) << each.role;
    }
    EXPECT_EQ(AtspiRoles::subrole(ATSPI_ROLE_PASSWORD_TEXT, ""), "AXSecureTextField");
    EXPECT_EQ(AtspiRoles::subrole(ATSPI_ROLE_ENTRY, "searchbox"), "AXSearchField");
    EXPECT_EQ(AtspiRoles::subrole(ATSPI_ROLE_ENTRY, "textbox"), std::nullopt);
    EXPECT_EQ(AtspiRoles::subrole(ATSPI_ROLE_TEXT, "searchbox"), std::nullopt);
}

// An accessibility tree as the rule sees it: each object's caret (none: no text) and the
// objects its text embeds, by offset.
struct EmbeddingObject {
    std::optional<std::int64_t> caret;
    std::map<std::int64_t, std::string> embedded = {};
    bool editable = true;
};
using EmbeddingTree = std::map<std::string, EmbeddingObject>;

std::string caretHolderIn(const EmbeddingTree& tree, const std::string& focused)
{
    const auto caretOf = [&](const std::string& object) { return tree.at(object).caret; };
    const auto editableEmbeddedAt = [&](const std::string& object, std::int64_t offset) -> std::optional<std::string> {
        const auto& embedded = tree.at(object).embedded;
        const auto found = embedded.find(offset);
        if (found == embedded.end() || !tree.at(found->second).editable) {
            return std::nullopt;
        }
        return found->second;
    };
    return caretHolder(focused, caretOf, editableEmbeddedAt, 8);
}

TEST(AtspiCaretHolderTest, TheCaretIsFollowedIntoTheEditableTextThatHoldsIt)
{
    // Chromium's contenteditable <div><p>Read <a>the guide</a> and <b>bold words</b> first.</p>
    // <p><img>Then The quick brown|</p></div>: the region's text is "\uFFFC\uFFFC", its caret 1
    // on the second paragraph, whose own text "\uFFFCThen The quick brown" holds the caret at 21.
    const EmbeddingTree page = {
        {"editor", {1, {{0, "first"}, {1, "second"}}}},
        {"first", {-1, {{5, "link"}}}},
        {"link", {-1}},
        {"second", {21, {{0, "image"}}}},
        {"image", {std::nullopt}},
    };
    struct Case {
        const char* name;
        EmbeddingTree tree;
        std::string holder;
    };
    const auto with = [&page](std::initializer_list<std::pair<const std::string, EmbeddingObject>> changes) {
        EmbeddingTree tree = page;
        for (const auto& [name, object] : changes) {
            tree[name] = object;
        }
        return tree;
    };
    for (const Case& each : {
             Case{"the caret at the end of the second paragraph", page, "second"},
             // The image embedded at the caret has no text: the paragraph still holds the caret.
             Case{"the caret before the image", with({{"second", {0, {{0, "image"}}}}}), "second"},
             Case{"the caret in the link",
                  with({{"editor", {0, {{0, "first"}, {1, "second"}}}},
                        {"first", {5, {{5, "link"}}}},
                        {"second", {-1, {{0, "image"}}}},
                        {"link", {4}}}),
                  "link"},
             // A list in the region, the caret in its second item.
             Case{
                 "a list item",
                 {{"editor", {0, {{0, "list"}}}}, {"list", {1, {{0, "one"}, {1, "two"}}}}, {"one", {-1}}, {"two", {4}}},
                 "two"},
             // The region's caret names a paragraph that says the caret is not in it (a reading
             // between two changes): no guess.
             Case{"a paragraph without the caret", with({{"second", {-1, {{0, "image"}}}}}), "editor"},
             // A part that is not editable (a mention chip in a message) is not the field.
             Case{"a part that is not editable", with({{"second", {2, {}, false}}}), "editor"},
             Case{"a field that embeds nothing", {{"editor", {7}}}, "editor"},
             Case{"a focus without the caret", {{"editor", {-1, {{0, "other"}}}}, {"other", {3}}}, "editor"},
             Case{"a focus without text", {{"editor", {std::nullopt}}}, "editor"},
             // A tree that embeds an object in itself ends at the depth bound.
             Case{"an object embedding itself", {{"editor", {0, {{0, "editor"}}}}}, "editor"},
         }) {
        EXPECT_EQ(caretHolderIn(each.tree, "editor"), each.holder) << each.name;
    }
}

}  // namespace
}  // namespace quillora::platform
