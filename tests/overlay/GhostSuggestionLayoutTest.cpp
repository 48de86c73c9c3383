#include "overlay/GhostSuggestionLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/Text.h"
#include "foundation/VirtualTimeExecutor.h"
#include "overlay/GhostFontSizeStabilizer.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/GeometryPrinting.h"

namespace quillora {
namespace {

using Line = GhostSuggestionLayout::Line;
using foundation::Rect;

// Measures like the scripted measurer (half the size per character) and counts the texts it
// was asked to measure.
class CountingTextMeasurer final : public platform::TextMeasurer {
public:
    int widthCalls = 0;

protected:
    std::optional<platform::Font> findFont(std::string_view, double) override { return std::nullopt; }
    platform::FontMetrics measureMetrics(const platform::Font& font) override
    {
        return {0.8 * font.pointSize, -0.2 * font.pointSize, 0, 1.2 * font.pointSize};
    }
    double measureWidth(std::string_view text, const platform::Font& font) override
    {
        ++widthCalls;
        return 0.5 * font.pointSize * static_cast<double>(foundation::text::characterCount(text));
    }
    void drawText(std::string_view, const platform::Font&, const platform::Color&, foundation::Point,
                  platform::RGBABitmap&) override
    {
    }
};

const Rect screen{0, 0, 1440, 875};
// A field whose span is [108, 692]: 584 points wide.
const Rect field{100, 500, 600, 30};

SuggestionOverlayGeometry caretAt(double caretX, bool rightToLeft = false, std::optional<double> charWidth = 7)
{
    return SuggestionOverlayGeometry{
        .caretRect = {caretX, 505, 2, 18},
        .inputFrameRect = field,
        .observedCharWidth = charWidth,
        .isRightToLeft = rightToLeft,
        .showsAcceptanceHint = true,
        .focusChangeSequence = 3,
    };
}

struct LayoutFixture : ::testing::Test {
    foundation::VirtualTimeExecutor executor;
    CountingTextMeasurer measurer;

    GhostSuggestionLayout layout(std::string_view text, const SuggestionOverlayGeometry& geometry,
                                 bool reservesHint = true, double fontSize = 14)
    {
        return GhostSuggestionLayout::make(text, fontSize, screen, geometry, reservesHint, measurer);
    }
};

TEST(GhostFontSizeStabilizerTest, FirstCallOfASequenceReplacesOnlyCaretsThatFillATallField)
{
    struct Case {
        double caret;
        std::optional<double> field;
        double expected;
    };
    const std::vector<Case> cases{
        {28, 40, 28},  // field under 64
        {28, 64, 28},  // 28 < 0.65 × 64
        {45, 64, 20},           {20, 25, 20},  // not over 20
        {30, std::nullopt, 30}, {21, 64, 21},
    };
    for (const Case& test : cases) {
        GhostFontSizeStabilizer stabilizer;
        EXPECT_EQ(stabilizer.stabilizedCaretHeight(test.caret, test.field, 5), test.expected) << test.caret;
        EXPECT_EQ(stabilizer.minimumCaretHeight, test.expected) << test.caret;
    }

    GhostFontSizeStabilizer stabilizer;
    stabilizer.stabilizedCaretHeight(18, std::nullopt, 5);
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(0, 40, 6), 0);
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(-3, std::nullopt, 6), -3);
    EXPECT_EQ(stabilizer, (GhostFontSizeStabilizer{5, 18.0}));
}

TEST(GhostFontSizeStabilizerTest, HeightNeverGrowsWithinASequence)
{
    GhostFontSizeStabilizer stabilizer;
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(18, std::nullopt, 1), 18);
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(24, std::nullopt, 1), 18);
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(16, std::nullopt, 1), 16);
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(45, 64, 1), 16);
    EXPECT_EQ(stabilizer.stabilizedCaretHeight(24, std::nullopt, 2), 24);
}

TEST(GhostFontSizeStabilizerTest, GhostFontSizeForACaret)
{
    EXPECT_DOUBLE_EQ(ghostFontSizeForCaretHeight(18, CaretGeometryQuality::exact), 14.04);
    EXPECT_DOUBLE_EQ(ghostFontSizeForCaretHeight(10, CaretGeometryQuality::exact), 14);
    EXPECT_DOUBLE_EQ(ghostFontSizeForCaretHeight(30, CaretGeometryQuality::derived), 23.4);
    EXPECT_DOUBLE_EQ(ghostFontSizeForCaretHeight(35, CaretGeometryQuality::derived), 24);
    EXPECT_DOUBLE_EQ(ghostFontSizeForCaretHeight(35, CaretGeometryQuality::estimated), 16);
}

TEST_F(LayoutFixture, LineHeightIsAQuarterMoreThanTheFontRoundedUp)
{
    for (const auto& [fontSize, lineHeight] : std::vector<std::pair<double, double>>{{14, 18}, {15.6, 20}, {24, 30}}) {
        EXPECT_EQ(layout("hi", caretAt(200), true, fontSize).lineHeight, lineHeight) << fontSize;
    }
}

TEST_F(LayoutFixture, TextThatFitsStartsAfterTheCaret)
{
    const GhostSuggestionLayout fits = layout("  hello   world  ", caretAt(200));
    EXPECT_EQ(fits, (GhostSuggestionLayout{
                        .lines = {Line{0, " hello world", 0, true}},
                        .panelOriginX = 208,
                        .lineHeight = 18,
                        .topLineCenterOffsetFromCaret = 0,
                        .isRightToLeft = false,
                    }));
    // With an observed character width nothing is measured, not even to break lines.
    layout(std::string(300, 'x'), caretAt(200));
    EXPECT_EQ(measurer.widthCalls, 0);
    layout("hello", caretAt(200, false, std::nullopt));
    EXPECT_GT(measurer.widthCalls, 0);
}

TEST_F(LayoutFixture, NoRoomForTheHintMovesTheTextToTheLineBelow)
{
    // Caret 100 points from the span's right edge: 94 points of room less the 92-point hint
    // reserve leaves a first line of 2 points.
    const GhostSuggestionLayout below = layout("hello", caretAt(590));
    EXPECT_EQ(below.lines, (std::vector<Line>{{0, "hello", 0, true}}));
    EXPECT_EQ(below.panelOriginX, 108);
    EXPECT_EQ(below.topLineCenterOffsetFromCaret, -18);

    // Without the reserve the same caret leaves 94 points: the text stays on the caret line.
    EXPECT_EQ(layout("hello", caretAt(590), false).topLineCenterOffsetFromCaret, 0);

    // A caret within 6 points of the edge: the start is clamped to the edge and the first
    // line is 0 wide, so only an empty text fits there.
    EXPECT_EQ(layout("", caretAt(688), false).panelOriginX, 692);
    const GhostSuggestionLayout clamped = layout("a", caretAt(688), false);
    EXPECT_EQ(clamped.panelOriginX, 108);
    EXPECT_EQ(clamped.topLineCenterOffsetFromCaret, -18);
}

TEST_F(LayoutFixture, LongTextFillsTheCaretLineThenFullLines)
{
    // 7 points a character; first line 692 - 208 - 92 = 392 points (56 characters), full
    // lines 584 - 92 = 492 points (70 characters).
    std::string text;
    for (int word = 0; word < 30; ++word) {
        text += "word" + std::to_string(word % 10) + " ";
    }
    const GhostSuggestionLayout wrapped = layout(text, caretAt(200));
    ASSERT_EQ(wrapped.lines.size(), 3U);
    EXPECT_EQ(wrapped.panelOriginX, 108);
    EXPECT_EQ(wrapped.topLineCenterOffsetFromCaret, 0);
    EXPECT_EQ(wrapped.lines[0].leadingIndent, 100);
    EXPECT_EQ(wrapped.lines[0].text.size(), 53U);  // nine words and a blank would make 54 + 6
    EXPECT_EQ(wrapped.lines[1].leadingIndent, 0);
    EXPECT_FALSE(wrapped.lines[1].showsAcceptanceHint);
    EXPECT_TRUE(wrapped.lines[2].showsAcceptanceHint);
    std::string joined;
    for (const Line& line : wrapped.lines) {
        EXPECT_LE(line.text.size() * 7, line.index == 0 ? 392U : 492U);
        joined += (joined.empty() ? "" : " ") + line.text;
    }
    EXPECT_EQ(joined + " ", text);
}

TEST_F(LayoutFixture, ParagraphsKeepLinesOfTheirOwn)
{
    const GhostSuggestionLayout two = layout("Hi   there\nSecond  line", caretAt(200));
    EXPECT_EQ(two, (GhostSuggestionLayout{
                       .lines = {Line{0, "Hi there", 100, false}, Line{1, "Second line", 0, true}},
                       .panelOriginX = 108,
                       .lineHeight = 18,
                       .topLineCenterOffsetFromCaret = 0,
                   }));

    const std::string longParagraph(200, 'y');
    const GhostSuggestionLayout longSecond = layout("Hi\n" + longParagraph + "\n", caretAt(200));
    EXPECT_EQ(longSecond.lines,
              (std::vector<Line>{{0, "Hi", 100, false}, {1, longParagraph, 0, false}, {2, "", 0, true}}));

    // No room on the caret line: the first paragraph is broken at full lines from the line
    // below, and the rest of it is kept.
    const GhostSuggestionLayout below = layout("Hello there\nNext", caretAt(590));
    EXPECT_EQ(below.lines, (std::vector<Line>{{0, "Hello there", 0, false}, {1, "Next", 0, true}}));
    EXPECT_EQ(below.topLineCenterOffsetFromCaret, -18);
}

TEST_F(LayoutFixture, RightToLeftTextMirrorsTheLayout)
{
    const GhostSuggestionLayout fits = layout("shalom", caretAt(400, true));
    EXPECT_EQ(fits.lines, (std::vector<Line>{{0, "shalom", 0, true}}));
    EXPECT_EQ(fits.panelOriginX, 394);
    EXPECT_TRUE(fits.isRightToLeft);

    // First line 494 - 108 - 92 = 294 points; the text runs on from the span's right edge.
    const GhostSuggestionLayout wrapped = layout(std::string(40, 'a') + " " + std::string(40, 'b'), caretAt(500, true));
    EXPECT_EQ(wrapped.lines,
              (std::vector<Line>{{0, std::string(40, 'a'), 198, false}, {1, std::string(40, 'b'), 0, true}}));
    EXPECT_EQ(wrapped.panelOriginX, 692);

    // Caret 100 points from the span's left edge: the text starts below, at the right edge.
    const GhostSuggestionLayout below = layout("hello", caretAt(208, true));
    EXPECT_EQ(below.panelOriginX, 692);
    EXPECT_EQ(below.topLineCenterOffsetFromCaret, -18);
}

TEST(GhostTextMeasureTest, CollapsedWhitespace)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  hello   world  ", " hello world"}, {"   ", "   "}, {"", ""}, {"a\n\tb\u00A0c", "a b c"}, {"plain", "plain"},
    };
    for (const auto& [text, collapsed] : cases) {
        EXPECT_EQ(collapsedWhitespace(text), collapsed) << text;
    }
}

TEST(GhostTextMeasureTest, WidthsAndLineBreaks)
{
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedTextMeasurer measurer;
    // An observed width counts UTF-16 units; the font counts characters.
    EXPECT_EQ(ghostTextWidth("e\u0301x\U0001F600", 7, 20, measurer), 35);
    EXPECT_EQ(ghostTextWidth("e\u0301x\U0001F600", 0, 20, measurer), 30);

    struct Case {
        std::string text;
        double maxWidth;
        std::optional<double> charWidth;
        std::pair<std::string, std::string> expected;
    };
    const std::string thumbs = "\U0001F44D\U0001F3FD";  // one character, four UTF-16 units
    const std::vector<Case> cases{
        {" \thello world again\t ", 60, 10, {"hello", "world again"}},
        {"hello world", 200, 10, {"hello world", ""}},
        {"abcdefghijklmnopqrstuvwxyz", 100, 10, {"abcdefghij", "klmnopqrstuvwxyz"}},
        {"abc", 10, 60, {"a", "bc"}},  // the limit is 48, and one character always goes
        {"   ", 100, 10, {"", ""}},
        // Characters are whole grapheme clusters: 10 points each in a 20-point font.
        {thumbs + thumbs + thumbs + thumbs + thumbs + thumbs,
         48,
         std::nullopt,
         {thumbs + thumbs + thumbs + thumbs, thumbs + thumbs}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(breakLine(test.text, test.maxWidth, test.charWidth, 20, measurer), test.expected) << test.text;
    }
}

TEST(GhostTextMeasureTest, AvailableSpan)
{
    struct Case {
        const char* name;
        std::optional<Rect> field;
        Rect caret;
        bool rightToLeft;
        Rect screen;
        HorizontalSpan expected;
    };
    const std::vector<Case> cases{
        {"field less 8", field, {200, 505, 2, 18}, false, screen, {108, 692}},
        {"screen less 16", Rect{0, 500, 300, 30}, {200, 505, 2, 18}, false, screen, {16, 292}},
        {"narrow field, room after the caret", Rect{100, 500, 40, 30}, {500, 505, 2, 18}, false, screen, {508, 1424}},
        {"inset field 44 wide", Rect{100, 500, 60, 30}, {500, 505, 2, 18}, false, screen, {508, 1424}},
        {"room under hint and 48", std::nullopt, {1380, 505, 2, 18}, false, screen, {16, 1424}},
        {"room of exactly hint and 48", std::nullopt, {1276, 505, 2, 18}, false, screen, {1284, 1424}},
        {"right to left room", std::nullopt, {300, 505, 2, 18}, true, screen, {16, 294}},
        {"narrow screen", std::nullopt, {30, 505, 2, 18}, false, Rect{0, 0, 60, 100}, {0, 60}},
    };
    for (const Case& test : cases) {
        SuggestionOverlayGeometry geometry{
            .caretRect = test.caret, .inputFrameRect = test.field, .isRightToLeft = test.rightToLeft};
        EXPECT_EQ(availableSpan(geometry, test.screen, 92), test.expected) << test.name;
    }
}

TEST(GhostTextMeasureTest, ClampedPanelFrame)
{
    // The visible frame inset by 8: x from 8 to 1432, y from 8 to 867.
    struct Case {
        const char* name;
        Rect frame;
        Rect expected;
    };
    const std::vector<Case> cases{
        {"inside", {100, 100, 200, 50}, {100, 100, 200, 50}},
        {"over the right edge", {1300, 100, 200, 50}, {1232, 100, 200, 50}},
        {"left of the edge", {2, 100, 200, 50}, {8, 100, 200, 50}},
        {"wider than the inset frame", {100, 100, 1500, 50}, {8, 100, 1500, 50}},
        {"over the top edge", {100, 850, 200, 50}, {100, 817, 200, 50}},
        {"below the bottom edge", {100, -20, 200, 50}, {100, 8, 200, 50}},
        {"taller than the inset frame", {100, 100, 200, 900}, {100, 8, 200, 900}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(clampedPanelFrame(test.frame, screen), test.expected) << test.name;
    }
}

}  // namespace
}  // namespace quillora
