#include "menubar/guidance/PermissionDragSourceView.h"
#include "menubar/guidance/PermissionOverlayContentView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

using Card = PermissionDragSourceView;
using State = Card::DragState;
using enum MenuNamedColor;

const PermissionHostApp host{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}};

TEST(PermissionDragSourceViewTest, EachStateHasItsTextsBadgeAndHandle)
{
    struct Case {
        State state;
        Card::StatePresentation presentation;
    };
    const std::vector<Case> cases = {
        {State::ready,
         {"This desktop has no privacy list to drop on", "Drag", secondaryLabel, "line.3.horizontal", tertiaryLabel}},
        {State::dragging, {"Dropping the card changes nothing here", "Move", accent, "hand.draw", accent}},
        {State::dropped, {"Nothing changed; follow the line above", "Done", green, "checkmark.circle.fill", green}},
        {State::retry, {"No list takes the card; follow the line above", "Retry", orange, "arrow.clockwise", orange}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Card::presentation(test.state), test.presentation) << test.presentation.badge;
    }
}

TEST(PermissionDragSourceViewTest, DragsEndDroppedOrRetryAndNeverReturnToReady)
{
    Card card(host);
    EXPECT_EQ(card.dragState(), State::ready);
    EXPECT_FALSE(card.isRowHidden());
    struct Step {
        bool copied;
        State after;
    };
    for (const Step& step : {Step{false, State::retry}, Step{true, State::dropped}, Step{true, State::dropped},
                             Step{false, State::retry}}) {
        card.dragBegan();
        EXPECT_EQ(card.dragState(), State::dragging);
        EXPECT_TRUE(card.isRowHidden());
        card.dragEnded(step.copied);
        EXPECT_EQ(card.dragState(), step.after);
        EXPECT_FALSE(card.isRowHidden());
    }
}

TEST(PermissionDragSourceViewTest, LightAndDarkDifferInColoursOnly)
{
    const Card::Appearance dark = Card::appearance(ColorScheme::dark);
    const Card::Appearance light = Card::appearance(ColorScheme::light);
    EXPECT_EQ(dark.rowBorder, (GuidanceShade{white, 0.22}));
    EXPECT_EQ(light.rowBorder, (GuidanceShade{black, 0.15}));
    EXPECT_EQ(dark.material, Card::Material::hudWindow);
    EXPECT_EQ(light.material, Card::Material::popover);
    EXPECT_EQ(dark.sheen[0], (GuidanceShade{white, 0.08}));
    EXPECT_EQ(light.sheen[2], (GuidanceShade{black, 0.02}));
}

TEST(PermissionOverlayContentViewTest, TheInstructionSaysInWordsWhatThisDesktopAsksAndNamesTheApplication)
{
    struct Case {
        QuilloraPermissionKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {QuilloraPermissionKind::accessibility, "Turn on the accessibility bus for Quillora, then restart open apps."},
        {QuilloraPermissionKind::inputMonitoring,
         "X11 gives Quillora key access without a prompt: use an X11 session."},
        {QuilloraPermissionKind::screenRecording, "X11 gives Quillora screen access unprompted: use an X11 session."},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(PermissionOverlayContentView::instructionText(test.kind, host), test.text);
    }
    EXPECT_EQ(PermissionOverlayContentView::appearance(ColorScheme::dark).materialBorder, (GuidanceShade{white, 0.24}));
    EXPECT_EQ(PermissionOverlayContentView::appearance(ColorScheme::light).materialBorder,
              (GuidanceShade{black, 0.15}));
}

}  // namespace
}  // namespace quillora
