#include "overlay/GhostSuggestionView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/ScriptedTextMeasurer.h"

namespace quillora {
namespace {

using Piece = SuggestionDisplayView::Piece;

TEST(GhostSuggestionViewTest, CustomColourTakesExactlySixHexDigits)
{
    const platform::Color dodgerBlue{30 / 255.0, 144 / 255.0, 255 / 255.0, 1};
    struct Case {
        std::optional<std::string> hex;
        std::optional<platform::Color> color;
    };
    const std::vector<Case> cases{
        {"1E90FF", dodgerBlue},    {" 1e90ff \n", dodgerBlue}, {"#1E90FF", std::nullopt}, {"1E90F", std::nullopt},
        {"1E90FF0", std::nullopt}, {"1G90FF", std::nullopt},   {"", std::nullopt},        {std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(sRGBColor(test.hex), test.color) << test.hex.value_or("(none)");
    }
}

TEST(GhostSuggestionViewTest, GhostGreyFollowsTheAppearanceAndTheKeycapDerivesFromIt)
{
    GhostSuggestionView view;
    view.colorScheme = ColorScheme::dark;
    EXPECT_EQ(view.resolvedGhostColor(), (platform::Color{0.65, 0.65, 0.65, 1}));
    view.colorScheme = ColorScheme::light;
    EXPECT_EQ(view.resolvedGhostColor(), (platform::Color{0.45, 0.45, 0.45, 1}));
    view.customColor = sRGBColor("1E90FF");
    EXPECT_EQ(view.resolvedGhostColor(), view.customColor);

    const SuggestionDisplayView line{.text = "hi",
                                     .fontSize = 14,
                                     .ghostColor = {0.45, 0.45, 0.45, 1},
                                     .showsHint = true,
                                     .acceptanceKeyLabel = "Tab"};
    const AcceptanceKeycap keycap = line.acceptanceHint();
    EXPECT_EQ(keycap.textColor, (platform::Color{0.45, 0.45, 0.45, 0.85}));
    EXPECT_EQ(keycap.borderColor, (platform::Color{0.45, 0.45, 0.45, 0.55}));
    EXPECT_EQ(AcceptanceKeycap::borderWidth, 1);
    EXPECT_EQ(AcceptanceKeycap::cornerRadius, 3);
    EXPECT_EQ(keycap.accessibilityLabel, "Press Tab to accept");
}

TEST(GhostSuggestionViewTest, KeycapGlyphNamesTheAcceptKey)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Tab", "\u21E5"}, {"Shift-Tab", "\u21E5"}, {"Space", "\u2423"}, {"Return", "\u21A9"}, {"Enter", "\u21A9"},
        {"F5", "F5"},      {"esc", "ESC"},
    };
    for (const auto& [label, glyph] : cases) {
        EXPECT_EQ(SuggestionDisplayView{.acceptanceKeyLabel = label}.acceptanceKeyGlyph(), glyph) << label;
    }
}

TEST(GhostSuggestionViewTest, KeycapIsMeasuredInItsSemiboldRoundedFont)
{
    struct Case {
        double fontSize;
        double keycapFontSize;
        double sidePadding;
    };
    platform::ScriptedTextMeasurer measurer;
    for (const Case& test : {Case{12, 10, 3}, Case{20, 14.4, 4.4}}) {
        const SuggestionDisplayView line{.text = "hi", .fontSize = test.fontSize, .acceptanceKeyLabel = "Tab"};
        const AcceptanceKeycap keycap = line.acceptanceHint();
        const platform::Font font = platform::Font::system(test.keycapFontSize, platform::Font::Weight::semibold,
                                                           platform::Font::Design::rounded);
        EXPECT_NEAR(keycap.font.pointSize, test.keycapFontSize, 1e-9);
        EXPECT_EQ(keycap.font.weight, font.weight);
        EXPECT_EQ(keycap.font.design, font.design);
        EXPECT_NEAR(keycap.horizontalPadding, test.sidePadding, 1e-9);
        // The deterministic metrics give the semibold rounded design 0.57 of the size per
        // character; a keycap line is its size high plus a point above and below.
        const foundation::Size size = keycap.idealSize(measurer);
        EXPECT_NEAR(size.width, 0.57 * test.keycapFontSize + 2 * test.sidePadding, 1e-9);
        EXPECT_NEAR(size.height, test.keycapFontSize + 2, 1e-9);
    }
}

GhostSuggestionLayout threeLines(bool rightToLeft)
{
    return GhostSuggestionLayout{
        .lines = {{0, "first", 40, false}, {1, "second line", 0, false}, {2, "end", 0, true}},
        .panelOriginX = 100,
        .lineHeight = 18,
        .isRightToLeft = rightToLeft,
    };
}

std::vector<Piece::Kind> kinds(const SuggestionDisplayView::Arrangement& arrangement)
{
    std::vector<Piece::Kind> found;
    for (const Piece& piece : arrangement.pieces) {
        found.push_back(piece.kind);
    }
    return found;
}

TEST(GhostSuggestionViewTest, OnlyTheLastLineCarriesTheKeycapOnItsTrailingSide)
{
    platform::ScriptedTextMeasurer measurer;
    struct Case {
        bool rightToLeft;
        std::vector<Piece::Kind> lastLine;
    };
    const std::vector<Case> cases{
        {false, {Piece::Kind::text, Piece::Kind::spacer, Piece::Kind::keycap}},
        {true, {Piece::Kind::keycap, Piece::Kind::spacer, Piece::Kind::text}},
    };
    for (const Case& test : cases) {
        GhostSuggestionView view;
        view.layout = threeLines(test.rightToLeft);
        view.fontSize = 14;
        view.showsSuggestionHint = true;
        view.acceptanceKeyLabel = "Tab";
        const std::vector<GhostSuggestionView::Row> rows = view.rows(measurer);
        ASSERT_EQ(rows.size(), 3U);
        EXPECT_FALSE(rows[0].view.showsHint);
        EXPECT_FALSE(rows[1].view.showsHint);
        EXPECT_TRUE(rows[2].view.showsHint);
        EXPECT_EQ(kinds(rows[0].view.arrangement(measurer)), std::vector{Piece::Kind::text});
        EXPECT_EQ(kinds(rows[2].view.arrangement(measurer)), test.lastLine);

        // Stacked without spacing; aligned on the leading edge (the right edge for
        // right-to-left text), each line indented from it.
        const foundation::Size size = view.idealSize(measurer);
        double y = 0;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const foundation::Rect frame = rows[index].frame;
            const double indent = view.layout.lines[index].leadingIndent;
            EXPECT_EQ(frame.y, y);
            EXPECT_EQ(test.rightToLeft ? size.width - frame.maxX() : frame.minX(), indent) << index;
            y += frame.height;
        }
        EXPECT_EQ(size.height, y);
    }

    // Without the view's permission no line carries it.
    GhostSuggestionView withoutHint;
    withoutHint.layout = threeLines(false);
    withoutHint.fontSize = 14;
    EXPECT_FALSE(withoutHint.rows(measurer)[2].view.showsHint);
}

TEST(GhostSuggestionViewTest, LineSizeIsTheTextSpacerAndKeycapOnOneBaseline)
{
    platform::ScriptedTextMeasurer measurer;
    // Size 20: text advance 10, ascender 16, descender -4; keycap size 14.4, padding 4.4,
    // ascender 11.52 plus a point of padding.
    const SuggestionDisplayView line{.text = "abc", .fontSize = 20, .showsHint = true, .acceptanceKeyLabel = "Tab"};
    const SuggestionDisplayView::Arrangement arrangement = line.arrangement(measurer);
    EXPECT_EQ(arrangement.pieces[1], (Piece{Piece::Kind::spacer, 30, 10}));
    EXPECT_NEAR(arrangement.size.width, 40 + 0.57 * 14.4 + 8.8, 1e-9);
    EXPECT_EQ(arrangement.baseline, 16);
    // Below the baseline: the text's 4 points, or the keycap's 2.88 and a point of padding.
    EXPECT_NEAR(arrangement.size.height, 20, 1e-9);

    const SuggestionDisplayView monospaced{.text = "abc", .fontSize = 20, .fontDesign = GhostFontDesign::monospaced};
    EXPECT_EQ(monospaced.idealSize(measurer).width, 36);
}

}  // namespace
}  // namespace quillora
