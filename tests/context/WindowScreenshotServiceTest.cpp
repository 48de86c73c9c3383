#include "context/WindowScreenshotService.h"

#include "platform/sim/ScriptedScreens.h"
#include "support/GeometryPrinting.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using foundation::Rect;

TEST(WindowScreenshotServiceTest, FlipsOverTheTopOfAllScreens)
{
    platform::ScriptedScreens screens;
    const Rect rect{100, 100, 2, 20};
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect), (Rect{100, 780, 2, 20}));
    // Its own inverse.
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(
                  screens, WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect)),
              rect);

    // A taller screen beside the primary one raises the pivot above the primary's top edge.
    screens.setScreens({platform::ScriptedScreens::standardScreen(), {{1440, -100, 1920, 1080}, {}, 2, 1.0}});
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect), (Rect{100, 860, 2, 20}));

    screens.setScreens({});
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect), rect);
}

}  // namespace
}  // namespace quillora
