#include "focus/DisplayGeometry.h"
#include "focus/AccessibilityElementAccess.h"

#include "platform/sim/ScriptedScreens.h"
#include "support/GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;

// The primary display, 1440 x 900 points, the same rectangle in both spaces.
const DisplayGeometry kPrimary{{0, 0, 1440, 900}, {0, 0, 1440, 875}, {0, 0, 1440, 900}, 1};
// A display above it.
const DisplayGeometry kAbove{{0, 900, 1920, 1080}, {0, 900, 1920, 1055}, {0, -1080, 1920, 1080}, 1};

TEST(DisplayGeometryTest, ConvertsThroughTheDisplayThatHoldsTheRectangle)
{
    const std::vector<DisplayGeometry> displays = {kPrimary, kAbove};
    const std::vector<std::tuple<Rect, std::optional<Rect>>> cases = {
        {{100, 100, 2, 20}, Rect{100, 780, 2, 20}},
        {{50, -1000, 2, 20}, Rect{50, 1880, 2, 20}},
        {{10, -10, 2, 40}, Rect{10, 870, 2, 40}},  // straddles: its centre is on the primary
        {{5000, 5000, 2, 20}, std::nullopt},
    };
    for (const auto& [rect, converted] : cases) {
        EXPECT_EQ(displayRectToScreenRect(rect, displays), converted) << rect.x << ", " << rect.y;
    }
    EXPECT_EQ(displayRectToScreenRect({100, 100, 2, 20}, {}), std::nullopt);
}

TEST(DisplayGeometryTest, ARectangleInAGapBelongsToTheDisplayItOverlapsMost)
{
    const DisplayGeometry left{{0, 0, 1000, 1000}, {0, 0, 1000, 1000}, {0, 0, 1000, 1000}, 1};
    const DisplayGeometry right{{1100, 0, 1000, 1000}, {1100, 0, 1000, 1000}, {1100, 0, 1000, 1000}, 2};
    const std::vector<DisplayGeometry> displays = {left, right};
    const std::vector<std::tuple<std::string_view, Rect, std::optional<DisplayGeometry>>> cases = {
        {"centre on the right", {900, 0, 400, 100}, right},
        {"more on the left", {900, 0, 250, 100}, left},
        {"more on the right", {980, 0, 200, 100}, right},
        {"a tie goes to the earlier", {950, 0, 200, 100}, left},
        {"touching is not overlapping", {1000, 0, 100, 100}, std::nullopt},
        {"nowhere", {0, 2000, 10, 10}, std::nullopt},
    };
    for (const auto& [label, rect, display] : cases) {
        EXPECT_EQ(displayForRect(rect, displays), display) << label;
    }
    EXPECT_EQ(displayForRect({1150, 10, 2, 2}, displays, &DisplayGeometry::appKitFrame), right);
}

TEST(DisplayGeometryTest, PixelReadingsOfEachDisplayWithAScale)
{
    DisplayGeometry retina = kPrimary;
    retina.backingScaleFactor = 2;
    EXPECT_EQ(backingPixelRectCandidates({200, 200, 4, 40}, std::vector{retina}),
              (std::vector<Rect>{{100, 780, 2, 20}}));
    EXPECT_EQ(backingPixelRectCandidates({2000, 1000, 4, 40}, std::vector{retina}),
              (std::vector<Rect>{{1000, 380, 2, 20}}));
    EXPECT_TRUE(backingPixelRectCandidates({9000, 9000, 4, 40}, std::vector{retina}).empty());
    DisplayGeometry unscaled = kPrimary;
    unscaled.backingScaleFactor = 0;
    EXPECT_TRUE(backingPixelRectCandidates({200, 200, 4, 40}, std::vector{unscaled}).empty());
    EXPECT_EQ(backingPixelRectCandidates({200, 200, 4, 40}, std::vector{unscaled, retina}).size(), 1U);
}

struct ScreensFixture : ::testing::Test {
    // One 1440 x 900 screen at 2 pixels per point.
    platform::ScriptedScreens screens;
};

TEST_F(ScreensFixture, AccessibilityRectanglesInTheProgramsScreenSpace)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::tuple<std::string_view, Rect, std::optional<Rect>, Rect>> cases = {
        {"through the display", {100, 100, 2, 20}, std::nullopt, {100, 780, 2, 20}},
        {"the zero rectangle", {0, 0, 0, 0}, std::nullopt, {0, 0, 0, 0}},
        {"beside every display: flipped over all screens", {2000, 100, 2, 20}, std::nullopt, {2000, 780, 2, 20}},
        {"points without a reference", {200, 200, 4, 40}, std::nullopt, {200, 660, 4, 40}},
        {"pixels near the reference", {200, 200, 4, 40}, Rect{90, 770, 300, 30}, {100, 780, 2, 20}},
        {"points near the reference", {200, 200, 4, 40}, Rect{150, 650, 300, 30}, {200, 660, 4, 40}},
        {"neither near the reference", {200, 200, 4, 40}, Rect{1000, 100, 300, 30}, {200, 660, 4, 40}},
        {"an empty reference", {200, 200, 4, 40}, Rect{90, 770, 0, 30}, {200, 660, 4, 40}},
    };
    for (const auto& [label, rect, reference, converted] : cases) {
        EXPECT_EQ(accessibilityRectToScreenRect(screens, rect, reference), converted) << label;
    }
    const Rect null{nan, nan, 0, 0};
    EXPECT_TRUE(std::isnan(accessibilityRectToScreenRect(screens, null).x));

    screens.setScreens({});
    EXPECT_EQ(accessibilityRectToScreenRect(screens, {100, 100, 2, 20}), (Rect{100, 100, 2, 20}));
}

TEST_F(ScreensFixture, ScreensWithoutADisplayNumberHaveNoGeometry)
{
    platform::Screen unnumbered = platform::ScriptedScreens::standardScreen();
    unnumbered.frame = {1440, 0, 800, 600};
    unnumbered.displayNumber.reset();
    platform::Screen second{{-1280, 0, 1280, 800}, {-1280, 0, 1280, 775}, 7, 1.0};
    screens.setScreens({platform::ScriptedScreens::standardScreen(), unnumbered, second});
    screens.setDisplayBounds(7, {-1280, 100, 1280, 800});
    EXPECT_EQ(
        screenDisplayGeometries(screens),
        (std::vector<DisplayGeometry>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}, {0, 0, 1440, 900}, 2},
                                      {{-1280, 0, 1280, 800}, {-1280, 0, 1280, 775}, {-1280, 100, 1280, 800}, 1}}));
}

}  // namespace
}  // namespace quillora
