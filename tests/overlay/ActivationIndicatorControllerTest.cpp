#include "overlay/ActivationIndicatorController.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "overlay/FieldEdgeIconIndicatorView.h"
#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/GeometryPrinting.h"

namespace quillora {
namespace {

using Call = platform::InMemoryClickThroughPanels::Call;
using foundation::Rect;

struct ActivationIndicatorControllerTest : ::testing::Test {
    platform::ScriptedTextMeasurer measurer;
    platform::InMemoryClickThroughPanels panels{measurer};
    platform::ScriptedScreens screens;
    ActivationIndicatorController controller{panels, screens};

    const platform::InMemoryClickThroughPanels::Record& panel() const { return *panels.panels().at(0); }
};

TEST_F(ActivationIndicatorControllerTest, TheBadgeIsTwentyPointsSquareOnThePanelAtTheIndicatorLevel)
{
    controller.show(true, Rect{300, 400, 200, 30}, {310, 405, 2, 18});
    ASSERT_EQ(panels.panels().size(), 1U);
    EXPECT_EQ(panel().level, platform::ClickThroughPanels::indicatorPanelLevel);
    EXPECT_EQ(panel().title, "Quillora activation indicator");
    EXPECT_NE(dynamic_cast<const FieldEdgeIconIndicatorView*>(panel().content.get()), nullptr);
    EXPECT_EQ(panel().content->idealSize(measurer), (foundation::Size{20, 20}));
    EXPECT_TRUE(panel().isVisible);
    EXPECT_TRUE(controller.isVisible());
}

TEST_F(ActivationIndicatorControllerTest, OffOrWithoutACaretItHidesEvenWhileShown)
{
    const struct {
        const char* name;
        bool enabled;
        Rect caret;
    } cases[] = {
        {"setting off", false, {310, 405, 2, 18}},
        {"caret without height", true, {310, 405, 2, 0}},
        {"caret without width", true, {310, 405, 0, 18}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        controller.show(true, Rect{300, 400, 200, 30}, {310, 405, 2, 18});
        ASSERT_TRUE(panel().isVisible);
        controller.show(testCase.enabled, Rect{300, 400, 200, 30}, testCase.caret);
        EXPECT_FALSE(panel().isVisible);
        EXPECT_FALSE(controller.isVisible());
    }
}

// On the standard screen, visible frame (0, 0, 1440, 875) inside (0, 0, 1440, 900).
TEST_F(ActivationIndicatorControllerTest, TheBadgeSitsBesideTheFieldInsideTheVisibleFrame)
{
    const Rect caret{310, 405, 2, 18};
    const struct {
        const char* name;
        std::optional<Rect> field;
        Rect badge;
    } cases[] = {
        {"room on the left: flush left, centred", Rect{300, 400, 200, 30}, {280, 405, 20, 20}},
        {"just room on the left", Rect{22, 400, 200, 30}, {2, 405, 20, 20}},
        {"a point short on the left: flush right", Rect{21, 400, 200, 30}, {221, 405, 20, 20}},
        {"at the left screen edge", Rect{0, 400, 200, 30}, {200, 405, 20, 20}},
        {"no field: on the caret", std::nullopt, {290, 404, 20, 20}},
        {"empty field: on the caret", Rect{300, 400, 0, 30}, {290, 404, 20, 20}},
        {"below the bottom: pushed up", Rect{300, -20, 200, 24}, {280, 2, 20, 20}},
        {"near the top: pushed down", Rect{300, 870, 200, 24}, {280, 853, 20, 20}},
        {"as wide as the screen: flush right, pushed in", Rect{0, 400, 1440, 30}, {1418, 405, 20, 20}},
        {"on no screen: unclamped", Rect{5000, 5000, 200, 30}, {4980, 5005, 20, 20}},
        {"fractional: rounded outwards", Rect{300.5, 400.25, 200, 30}, {280, 405, 21, 21}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        controller.show(true, testCase.field, caret);
        EXPECT_EQ(panel().frame, testCase.badge);
    }
}

TEST_F(ActivationIndicatorControllerTest, TheScreenIsTheOneHoldingTheFieldsCentreAndTheLastClampsWin)
{
    // A small screen right of the standard one: the field's centre lies in it, although the
    // field also meets the standard screen.
    screens.setScreens({platform::ScriptedScreens::standardScreen(), {{1440, 0, 100, 900}, {1440, 0, 100, 900}, 2}});
    controller.show(true, Rect{1400, 400, 100, 30}, {1410, 405, 2, 18});
    EXPECT_EQ(panel().frame, (Rect{1500, 405, 20, 20})) << "left of the field is off the small screen";

    // A visible frame too small for the badge: the right and top clamps come last.
    screens.setScreens({{{0, 0, 10, 10}, {0, 0, 10, 10}, 1}});
    controller.show(true, Rect{0, 0, 10, 10}, {5, 2, 2, 6});
    EXPECT_EQ(panel().frame, (Rect{-12, -12, 20, 20}));
}

TEST_F(ActivationIndicatorControllerTest, AShowAtTheSameFrameLeavesThePanelAloneAndANewFrameMovesIt)
{
    controller.show(true, Rect{300, 400, 200, 30}, {310, 405, 2, 18});
    controller.show(true, Rect{300, 400, 200, 30}, {330, 405, 2, 18});
    EXPECT_EQ(panel().count(Call::Kind::orderFrontRegardless), 1U);
    EXPECT_EQ(panel().count(Call::Kind::setFrame), 1U);

    controller.show(true, Rect{300, 300, 200, 30}, {310, 305, 2, 18});
    EXPECT_EQ(panel().count(Call::Kind::orderFrontRegardless), 2U);
    EXPECT_EQ(panel().calls.back(), Call{Call::Kind::orderFrontRegardless});
    EXPECT_EQ(panel().frame, (Rect{280, 305, 20, 20}));

    controller.hide();
    controller.show(true, Rect{300, 300, 200, 30}, {310, 305, 2, 18});
    EXPECT_EQ(panel().count(Call::Kind::orderFrontRegardless), 3U) << "hidden in between: shown again";
}

TEST_F(ActivationIndicatorControllerTest, AHideBeforeAnyShowMakesThePanelHidden)
{
    controller.hide();
    ASSERT_EQ(panels.panels().size(), 1U);
    EXPECT_EQ(panel().count(Call::Kind::orderOut), 1U);
    EXPECT_FALSE(controller.isVisible());
}

}  // namespace
}  // namespace quillora
