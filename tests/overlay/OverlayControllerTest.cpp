#include "overlay/OverlayController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/GeometryPrinting.h"

namespace quillora {
namespace {

using Call = platform::InMemoryClickThroughPanels::Call;

// A 400 x 40 field at (90, 390) with a caret of `caretHeight` at x 100 on the standard screen
// (visible frame 1440 x 875).
SuggestionOverlayGeometry geometry(double caretHeight = 18, uint64_t sequence = 1,
                                   std::optional<foundation::Rect> frame = foundation::Rect{90, 390, 400, 40})
{
    return SuggestionOverlayGeometry{
        .caretRect = {100, 400, 2, caretHeight},
        .inputFrameRect = frame,
        .showsAcceptanceHint = true,
        .focusChangeSequence = sequence,
    };
}

SuggestionOverlayPlacement placementFor(const SuggestionOverlayGeometry& geometry,
                                        SuggestionOverlayMode mode = SuggestionOverlayMode::inline_)
{
    return SuggestionOverlayPlacement{
        .caretRect = geometry.caretRect,
        .inputFrameRect = geometry.inputFrameRect,
        .mode = mode,
        .isRightToLeft = geometry.isRightToLeft,
    };
}

struct OverlayControllerTest : ::testing::Test {
    platform::ScriptedTextMeasurer measurer;
    platform::InMemoryUserDefaults defaults;
    std::shared_ptr<SuggestionSettingsModel> settings = std::make_shared<SuggestionSettingsModel>(defaults);
    platform::InMemoryClickThroughPanels panels{measurer};
    platform::ScriptedScreens screens;
    OverlayController controller{settings, panels, screens, measurer};
    std::vector<OverlayState> published;

    OverlayControllerTest()
    {
        controller.onStateChange = [this](const OverlayState& state) { published.push_back(state); };
    }

    void show(const std::string& text, const SuggestionOverlayGeometry& shown)
    {
        controller.show(text, shown, placementFor(shown));
    }
    const platform::InMemoryClickThroughPanels::Record& panel() const { return *panels.panels().at(0); }
    const GhostSuggestionView& view() const { return dynamic_cast<const GhostSuggestionView&>(*panel().content); }
    std::string hiddenReason() const { return controller.state().isVisible() ? "" : controller.state().reason(); }
};

TEST_F(OverlayControllerTest, HidesPublishEveryTimeAndTheFirstCreatesThePanel)
{
    EXPECT_EQ(controller.state(), OverlayState::hidden("Overlay idle."));
    EXPECT_TRUE(panels.panels().empty());

    controller.hide("Focus moved.");
    controller.hide("Focus moved.");
    ASSERT_EQ(panels.panels().size(), 1U);
    EXPECT_EQ(panel().level, 27);
    EXPECT_EQ(panel().title, "Quillora ghost text");
    EXPECT_EQ(panel().count(Call::Kind::orderOut), 2U);
    EXPECT_EQ(published, (std::vector{OverlayState::hidden("Focus moved."), OverlayState::hidden("Focus moved.")}));

    show("", geometry());
    EXPECT_EQ(published.back(), OverlayState::hidden("Overlay not shown because the suggestion was empty."));
    EXPECT_FALSE(panel().isVisible);
    EXPECT_EQ(panel().count(Call::Kind::setContent), 0U);
}

TEST_F(OverlayControllerTest, FontSizeFollowsTheCaretTheFieldFontAndTheFactor)
{
    struct Case {
        const char* name;
        double caretHeight;
        std::optional<double> fieldHeight;
        CaretGeometryQuality quality;
        std::optional<double> fieldFontSize;
        double factor;
        double fontSize;
    };
    const auto exact = CaretGeometryQuality::exact;
    const std::vector<Case> cases{
        {"18-point caret", 18, 300, exact, {}, 1, 14.04},
        {"caret filling a tall field", 50, 70, exact, {}, 1, 15.6},
        {"tall caret in a short field", 40, 50, exact, {}, 1, 24},
        {"30-point caret", 30, 300, exact, {}, 1, 23.4},
        {"derived caret capped at 24", 35, 300, CaretGeometryQuality::derived, {}, 1, 24},
        {"estimated caret capped at 16", 35, 300, CaretGeometryQuality::estimated, {}, 1, 16},
        {"small caret", 10, 300, exact, {}, 1, 14},
        {"field font size", 18, 300, exact, 11, 1, 11},
        {"field font size scaled", 18, 300, exact, 11, 0.9, 9.9},
    };
    uint64_t sequence = 10;
    for (const Case& test : cases) {
        SuggestionOverlayGeometry shown = geometry(test.caretHeight, ++sequence);
        shown.inputFrameRect = foundation::Rect{90, 300, 400, *test.fieldHeight};
        shown.caretRect.y = 310;
        shown.caretQuality = test.quality;
        shown.axFontPointSize = test.fieldFontSize;
        SuggestionOverlayPlacement placement = placementFor(shown);
        placement.fontSizeAdjustmentFactor = test.factor;
        controller.show("hi", shown, placement);
        ASSERT_TRUE(controller.state().isVisible()) << test.name;
        EXPECT_NEAR(view().fontSize, test.fontSize, 1e-9) << test.name;
    }

    // Later in the same sequence a taller caret keeps the smaller font.
    SuggestionOverlayGeometry taller = geometry(18, 99);
    show("first", taller);
    taller.caretRect.height = 30;
    show("second", taller);
    EXPECT_NEAR(view().fontSize, 14.04, 1e-9);
}

TEST_F(OverlayControllerTest, WrappedTextIsRefusedOnlyInSingleLineInlineFields)
{
    struct Case {
        const char* name;
        std::optional<foundation::Rect> frame;
        SuggestionOverlayMode mode;
        bool shown;
    };
    const std::vector<Case> cases{
        {"40-point field", foundation::Rect{90, 390, 400, 40}, SuggestionOverlayMode::inline_, false},
        {"120-point field", foundation::Rect{90, 310, 400, 120}, SuggestionOverlayMode::inline_, true},
        {"40-point field mirrored", foundation::Rect{90, 390, 400, 40}, SuggestionOverlayMode::textMirror, true},
        {"120-point field mirrored", foundation::Rect{90, 310, 400, 120}, SuggestionOverlayMode::textMirror, true},
        {"no frame", std::nullopt, SuggestionOverlayMode::inline_, true},
        {"empty frame", foundation::Rect{90, 390, 0, 40}, SuggestionOverlayMode::inline_, true},
    };
    for (const Case& test : cases) {
        platform::InMemoryClickThroughPanels casePanels{measurer};
        OverlayController fresh{settings, casePanels, screens, measurer};
        const SuggestionOverlayGeometry shown = geometry(16, 1, test.frame);
        fresh.show("Thanks for the note\nSee you soon", shown, placementFor(shown, test.mode));
        EXPECT_EQ(fresh.state().isVisible(), test.shown) << test.name;
        if (test.shown) {
            const auto& content = dynamic_cast<const GhostSuggestionView&>(*casePanels.panels().at(0)->content);
            EXPECT_EQ(content.layout.lines.size(), 2U) << test.name;
        } else {
            EXPECT_EQ(fresh.state().reason(),
                      "Overlay hidden: suggestion does not fit a single-line field without wrapping.")
                << test.name;
        }
    }
}

TEST_F(OverlayControllerTest, HintSpaceStaysFreeWhenTheSettingIsOnAndTheGeometryDoesNotAskForIt)
{
    // 45 characters at 14.04 points are 315.9 wide: within the 374 points after the caret,
    // but not once the 92 points of the hint are kept free.
    const std::string text(45, 'a');
    SuggestionOverlayGeometry shown = geometry(18, 1, foundation::Rect{90, 200, 400, 230});
    shown.showsAcceptanceHint = false;
    show(text, shown);
    EXPECT_EQ(view().layout.lines.size(), 2U);
    EXPECT_FALSE(view().showsSuggestionHint);
    for (const GhostSuggestionView::Row& row : view().rows(measurer)) {
        EXPECT_FALSE(row.view.showsHint);
    }

    settings->showSuggestionHint.set(false);
    shown.focusChangeSequence = 2;
    show(text, shown);
    EXPECT_EQ(view().layout.lines.size(), 1U);
}

TEST_F(OverlayControllerTest, AssistiveTechnologyReadsTheTextAsGivenAndTheHintOnlyWhileItShows)
{
    // The layout collapses blanks and breaks lines; a screen reader and the accept key read the
    // suggestion itself.
    struct Case {
        const char* name;
        std::string text;
        bool geometryAsksForHint;
        bool hintSetting;
        std::string hint;
    };
    const std::vector<Case> cases{
        {"hint shown", " fox  jumps", true, true, "Press Tab to accept"},
        {"a streaming partial, no hint", " fox jumps\nover", false, true, ""},
        {"hint turned off", " fox", true, false, ""},
    };
    uint64_t sequence = 1;
    for (const Case& test : cases) {
        settings->showSuggestionHint.set(test.hintSetting);
        settings->acceptanceKeyLabel.set("Tab");
        SuggestionOverlayGeometry shown = geometry(18, sequence++, foundation::Rect{90, 200, 600, 230});
        shown.showsAcceptanceHint = test.geometryAsksForHint;
        show(test.text, shown);
        ASSERT_TRUE(controller.state().isVisible()) << test.name;
        EXPECT_EQ(view().accessibleText(), test.text) << test.name;
        EXPECT_EQ(view().accessibleHint(), test.hint) << test.name;
    }
}

TEST_F(OverlayControllerTest, EachShowReplacesOnlyTheContentOfTheOnePanel)
{
    show("one", geometry(18, 1));
    show("two", geometry(18, 2));
    controller.hide("Focus moved.");
    show("three", geometry(18, 3));
    ASSERT_EQ(panels.panels().size(), 1U);
    EXPECT_EQ(panel().count(Call::Kind::setContent), 3U);
    const std::vector<Call>& calls = panel().calls;
    ASSERT_EQ(calls.size(), 10U);
    EXPECT_EQ(calls[0].kind, Call::Kind::setContent);
    EXPECT_EQ(calls[1].kind, Call::Kind::setFrame);
    EXPECT_TRUE(calls[1].display);
    EXPECT_EQ(calls[2].kind, Call::Kind::orderFrontRegardless);
    EXPECT_TRUE(panel().isVisible);
    EXPECT_EQ(view().layout.lines.at(0).text, "three");
    EXPECT_EQ(view().acceptanceKeyLabel, settings->acceptanceKeyLabel.value());
}

// The frame the panel should take for the shown view before rounding: the ideal size at the
// layout's origin, the top line centred on the caret's centre.
foundation::Rect unroundedFrame(const GhostSuggestionView& view, platform::TextMeasurer& measurer,
                                foundation::Rect caret)
{
    const foundation::Size size = view.idealSize(measurer);
    const double x = view.layout.isRightToLeft ? view.layout.panelOriginX - size.width : view.layout.panelOriginX;
    return {x, caret.midY() + view.layout.topLineCenterOffsetFromCaret - size.height + view.layout.lineHeight / 2,
            size.width, size.height};
}

// The panel frame holds the expected one, rounded outwards to whole points.
void expectRoundedOutwards(foundation::Rect frame, foundation::Rect expected, const char* name)
{
    EXPECT_EQ(frame.minX(), std::floor(expected.minX())) << name << " " << ::testing::PrintToString(frame);
    EXPECT_EQ(frame.minY(), std::floor(expected.minY())) << name << " " << ::testing::PrintToString(frame);
    EXPECT_EQ(frame.maxX(), std::ceil(expected.maxX())) << name << " " << ::testing::PrintToString(frame);
    EXPECT_EQ(frame.maxY(), std::ceil(expected.maxY())) << name << " " << ::testing::PrintToString(frame);
}

TEST_F(OverlayControllerTest, PanelStandsAtTheLayoutOriginWithTheTopLineOnTheCaret)
{
    struct Case {
        const char* name;
        bool rightToLeft;
        SuggestionOverlayMode mode;
        // Where the ghost text's caret stands.
        foundation::Rect drawnCaret;
    };
    const std::vector<Case> cases{
        {"left to right", false, SuggestionOverlayMode::inline_, {300, 400, 2, 18}},
        {"right to left", true, SuggestionOverlayMode::inline_, {300, 400, 2, 18}},
        // Mirrored text starts at the field's leading edge.
        {"mirrored", false, SuggestionOverlayMode::textMirror, {90, 400, 2, 18}},
        {"mirrored right to left", true, SuggestionOverlayMode::textMirror, {490, 400, 2, 18}},
    };
    uint64_t sequence = 0;
    for (const Case& test : cases) {
        SuggestionOverlayGeometry shown = geometry(18, ++sequence);
        shown.caretRect.x = 300;
        shown.isRightToLeft = test.rightToLeft;
        controller.show("hello", shown, placementFor(shown, test.mode));
        ASSERT_TRUE(controller.state().isVisible()) << test.name;
        EXPECT_EQ(view().layout.isRightToLeft, test.rightToLeft) << test.name;
        const foundation::Rect expected = unroundedFrame(view(), measurer, test.drawnCaret);
        expectRoundedOutwards(panel().frame, expected, test.name);
        // The panel's fitting size is the view's ideal size.
        EXPECT_EQ(controller.panel().fittingSize(), view().idealSize(measurer)) << test.name;
    }
}

TEST_F(OverlayControllerTest, FrameIsClampedIntoTheVisibleFrameThenNudged)
{
    // A caret at the bottom of the screen: the frame is lifted to 8 points above the visible
    // frame's bottom, then a nudge of 20 points lowers it past that edge.
    SuggestionOverlayGeometry shown = geometry(18, 1, std::nullopt);
    shown.caretRect.y = 0;
    SuggestionOverlayPlacement placement = placementFor(shown);
    controller.show("hello", shown, placement);
    EXPECT_EQ(panel().frame.minY(), 8);

    shown.focusChangeSequence = 2;
    placement.verticalAlignmentOffset = VerticalAlignmentOffset::constant(20);
    controller.show("hello", shown, placement);
    EXPECT_EQ(panel().frame.minY(), -12);

    // A line-height nudge: 0.5 × 18 raises the text by 9 points when negative.
    shown.caretRect.y = 400;
    shown.focusChangeSequence = 3;
    placement = placementFor(shown);
    controller.show("hello", shown, placement);
    const double unnudged = panel().frame.minY();
    shown.focusChangeSequence = 4;
    placement.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightScale(-0.5);
    controller.show("hello", shown, placement);
    EXPECT_EQ(panel().frame.minY(), unnudged + 9);
}

TEST_F(OverlayControllerTest, VisibleScreenFrameOfTheFirstScreenMetElseTheMainScreen)
{
    const platform::Screen left{{0, 0, 1000, 800}, {0, 0, 1000, 775}, 1, 1.0};
    const platform::Screen right{{1000, 0, 1200, 900}, {1000, 40, 1200, 860}, 2, 1.0};
    screens.setScreens({left, right});
    screens.setMainScreenIndex(1);
    struct Case {
        const char* name;
        foundation::Rect rect;
        foundation::Rect visibleFrame;
    };
    const std::vector<Case> cases{
        {"on the first screen", {100, 100, 2, 18}, left.visibleFrame},
        {"on the second screen", {1500, 100, 2, 18}, right.visibleFrame},
        {"across both, the first met", {990, 100, 20, 18}, left.visibleFrame},
        {"caret without width", {1500, 100, 0, 18}, right.visibleFrame},
        {"on no screen", {5000, 100, 2, 18}, right.visibleFrame},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(controller.visibleScreenFrame(test.rect), test.visibleFrame) << test.name;
    }
    screens.setScreens({});
    EXPECT_EQ(controller.visibleScreenFrame({100, 100, 2, 18}), (foundation::Rect{0, 0, 800, 600}));
}

TEST_F(OverlayControllerTest, HeldGeometryIsDrawnAndPublished)
{
    const SuggestionOverlayGeometry first = geometry(18, 1);
    show("hello", first);
    const foundation::Rect frame = panel().frame;

    SuggestionOverlayGeometry jittered = first;
    jittered.caretRect.x += 40;
    jittered.inputFrameRect->x += 1.5;
    show("hello", jittered);
    EXPECT_EQ(controller.state(), OverlayState::visible("hello", first));
    EXPECT_EQ(panel().frame, frame);

    // A hide ends the hold.
    controller.hide("Focus moved.");
    show("hello", jittered);
    EXPECT_EQ(controller.state(), OverlayState::visible("hello", jittered));
}

TEST_F(OverlayControllerTest, AdvanceActsOnlyAfterAnInlineShow)
{
    controller.advanceAfterAcceptance("hello", "");
    EXPECT_TRUE(panels.panels().empty());
    EXPECT_TRUE(published.empty());

    const SuggestionOverlayGeometry shown = geometry();
    controller.show("hello world", shown, placementFor(shown, SuggestionOverlayMode::textMirror));
    controller.advanceAfterAcceptance("hello", "");
    EXPECT_EQ(controller.state(), OverlayState::visible("hello world", shown));

    show("hello world", shown);
    controller.hide("Focus moved.");
    published.clear();
    controller.advanceAfterAcceptance("hello", "");
    EXPECT_TRUE(published.empty());

    show("hello world", shown);
    controller.advanceAfterAcceptance("hello world", "");
    EXPECT_EQ(hiddenReason(), "Overlay hidden because the suggestion tail was exhausted.");
}

TEST_F(OverlayControllerTest, AdvanceMovesTheCaretByTheAcceptedWidthInTheGhostFont)
{
    struct Case {
        const char* name;
        bool rightToLeft;
        bool monospaced;
        // The accepted "hello " in the 14.04-point ghost font.
        double move;
    };
    const std::vector<Case> cases{
        {"left to right", false, false, 6 * 0.5 * 14.04},
        {"right to left", true, false, -6 * 0.5 * 14.04},
        {"monospaced", false, true, 6 * 0.6 * 14.04},
    };
    uint64_t sequence = 0;
    for (const Case& test : cases) {
        SuggestionOverlayGeometry shown = geometry(18, ++sequence, foundation::Rect{90, 390, 1000, 40});
        shown.caretRect.x = 500;
        shown.isRightToLeft = test.rightToLeft;
        SuggestionOverlayPlacement placement = placementFor(shown);
        placement.usesMonospacedGhostFont = test.monospaced;
        controller.show("hello world", shown, placement);
        const double before = view().layout.panelOriginX;
        controller.advanceAfterAcceptance("hello ", "world");
        EXPECT_EQ(controller.state(), OverlayState::visible("world", shown)) << test.name;
        EXPECT_NEAR(view().layout.panelOriginX - before, test.move, 1e-9) << test.name;
        EXPECT_EQ(view().fontDesign, test.monospaced ? GhostFontDesign::monospaced : GhostFontDesign::system);
    }
}

}  // namespace
}  // namespace quillora
