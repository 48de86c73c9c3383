#include "context/WindowScreenshotError.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(WindowScreenshotErrorTest, DescriptionsNameTheFailure)
{
    using Kind = WindowScreenshotError::Kind;
    const WindowScreenshotError noWindow = WindowScreenshotError::noVisibleWindowForProcess(4242);
    EXPECT_EQ(noWindow.kind(), Kind::noVisibleWindowForProcess);
    EXPECT_EQ(noWindow.processIdentifier(), 4242);
    EXPECT_EQ(noWindow.message(), "No visible frontmost window was found for process 4242.");

    const WindowScreenshotError empty = WindowScreenshotError::captureFailed("Calibration crop was empty.");
    EXPECT_EQ(empty.failureMessage(), "Calibration crop was empty.");
    EXPECT_STREQ(empty.what(), "Unable to capture the frontmost window screenshot: Calibration crop was empty.");

    EXPECT_EQ(WindowScreenshotError::screenRecordingPermissionMissing().message(),
              "Screen access is required to capture screenshot context.");
    EXPECT_NE(WindowScreenshotError::captureFailed("a"), WindowScreenshotError::captureFailed("b"));
}

}  // namespace
}  // namespace quillora
