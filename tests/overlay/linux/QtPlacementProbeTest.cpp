#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/VirtualTimeExecutor.h"
#include "overlay/OverlayPlacementCalibrator.h"
#include "platform/linux/QtTextMeasurer.h"
#include "support/CalibrationCrops.h"
#include "support/RecordingUserDefaults.h"
#include "support/ScriptedWindowScreenshotService.h"
#include "support/linux/QtApplicationForTests.h"

namespace quillora {
namespace {

// The probe with the real rasterizer: a crop drawn in the system font at 16 points, 3 points
// below the caret's top, is recovered from a base size of 14. Antialiased edges leave some
// mismatch, so the size may land on a neighbouring half point.
class QtPlacementProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtGuiApplication(); }
};

TEST_F(QtPlacementProbeTest, RecoversTheOffsetAndTheSizeOfRealText)
{
    foundation::VirtualTimeExecutor executor;
    platform::QtTextMeasurer measurer;
    testing::RecordingUserDefaults defaults;
    const testing::CalibrationScene scene;
    const auto calibrator = std::make_shared<OverlayPlacementCalibrator>(
        std::make_shared<testing::ScriptedWindowScreenshotService>(), [] { return true; }, PlacementCalibrationStore{},
        measurer, defaults);

    for (const auto& [text, background] :
         {std::pair{platform::Color::black(), platform::Color::white()},
          std::pair{platform::Color{0.9, 0.9, 0.9, 1}, platform::Color{0.12, 0.12, 0.14, 1}}}) {
        const CalibrationCrop crop = testing::renderedCrop(measurer, "Hello world", 16, 3, text, background, scene);
        const auto result =
            calibrator->probePlacement("Hello world", crop.image, 14, crop.cropRect, scene.fieldFrame, scene.caretRect);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->verticalOffset, 3);
        EXPECT_LE(std::abs(result->bestFontSize - 16), 0.5);
        EXPECT_TRUE(result->isReliable) << result->mismatch;
    }
}

}  // namespace
}  // namespace quillora
