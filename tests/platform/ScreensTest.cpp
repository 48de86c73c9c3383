#include "platform/sim/ScriptedScreens.h"

#include <gtest/gtest.h>

namespace quillora::platform {
namespace {

TEST(ScreensTest, DisplayBoundsFlipEachFrameOverThePrimaryScreen)
{
    ScriptedScreens screens;
    const Screen primary{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, 2.0};
    const Screen above{{0, 900, 1920, 1080}, {0, 900, 1920, 1055}, 2, 1.0};
    const Screen left{{-1920, -180, 1920, 1080}, {-1920, -180, 1920, 1080}, 3, 1.0};
    const Screen unnumbered{{1440, 0, 800, 600}, {1440, 0, 800, 600}, std::nullopt, 1.0};
    screens.setScreens({primary, above, left, unnumbered});

    struct Case {
        std::uint32_t displayNumber;
        std::optional<foundation::Rect> bounds;
    };
    const std::vector<Case> cases{
        {1, foundation::Rect{0, 0, 1440, 900}},
        {2, foundation::Rect{0, -1080, 1920, 1080}},
        {3, foundation::Rect{-1920, 0, 1920, 1080}},
        {4, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screens.displayBounds(c.displayNumber), c.bounds) << c.displayNumber;
    }
    EXPECT_EQ(screens.screens(), (std::vector<Screen>{primary, above, left, unnumbered}));
    EXPECT_EQ(screens.screens()[3].displayNumber, std::nullopt);

    screens.setDisplayBounds(2, {0, -1200, 1920, 1080});
    EXPECT_EQ(screens.displayBounds(2), (foundation::Rect{0, -1200, 1920, 1080}));
}

TEST(ScreensTest, TheMainScreenIsTheFirstUnlessSet)
{
    ScriptedScreens screens;
    EXPECT_EQ(screens.mainScreen(), ScriptedScreens::standardScreen());
    const Screen second{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 2, 1.0};
    screens.setScreens({ScriptedScreens::standardScreen(), second});
    screens.setMainScreenIndex(1);
    EXPECT_EQ(screens.mainScreen(), second);
    screens.setScreens({});
    EXPECT_EQ(screens.mainScreen(), std::nullopt);
}

}  // namespace
}  // namespace quillora::platform
