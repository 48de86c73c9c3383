#include "platform/sim/SimulatedScreenCapture.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;

struct Answer {
    int calls = 0;
    std::optional<ShareableContent> content;
    std::optional<RGBABitmap> image;
    std::optional<ScreenCaptureError> error;
    std::thread::id thread;
};

ShareableContentCompletion recordContent(Answer& answer)
{
    return [&answer](std::optional<ShareableContent> content, std::optional<ScreenCaptureError> error) {
        ++answer.calls;
        answer.content = std::move(content);
        answer.error = std::move(error);
        answer.thread = std::this_thread::get_id();
    };
}

CaptureImageCompletion recordImage(Answer& answer)
{
    return [&answer](std::optional<RGBABitmap> image, std::optional<ScreenCaptureError> error) {
        ++answer.calls;
        answer.image = std::move(image);
        answer.error = std::move(error);
        answer.thread = std::this_thread::get_id();
    };
}

TEST(ScreenCaptureTest, AccessIsAskedWithoutPromptAndARequestAnswersTheGrantTheTestSet)
{
    SimulatedDesktopFixture fixture;
    SimulatedScreenCapture capture(fixture.windowList);
    capture.setAccess(false);
    capture.setGrantOnRequest(false);
    EXPECT_FALSE(capture.hasScreenCaptureAccess());
    EXPECT_FALSE(capture.requestScreenCaptureAccess());
    capture.setGrantOnRequest(true);
    EXPECT_TRUE(capture.requestScreenCaptureAccess());
    EXPECT_TRUE(capture.hasScreenCaptureAccess());
    EXPECT_EQ(capture.accessRequestCount(), 2U);
}

TEST(ScreenCaptureTest, ContentListsTheWindowListsWindowsAndFailsAnswersNothingOrWaitsAsScripted)
{
    SimulatedDesktopFixture fixture;
    SimulatedScreenCapture capture(fixture.windowList);
    Answer listed;
    capture.shareableContent(recordContent(listed));
    ASSERT_EQ(listed.calls, 1);
    ASSERT_TRUE(listed.content);
    const std::vector<WindowListEntry> entries = *fixture.windowList.onScreenWindows();
    ASSERT_EQ(listed.content->windows.size(), entries.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        const ShareableWindow& window = listed.content->windows[index];
        EXPECT_EQ(window.windowID, static_cast<std::uint32_t>(entries[index].number));
        EXPECT_EQ(window.owningProcessIdentifier, entries[index].ownerProcessIdentifier);
        EXPECT_EQ(window.title, entries[index].title);
        EXPECT_EQ(window.isActive, entries[index].isActive);
        EXPECT_EQ(window.frame, (foundation::Rect{*entries[index].bounds.x, *entries[index].bounds.y,
                                                  *entries[index].bounds.width, *entries[index].bounds.height}));
    }

    capture.setContentBehaviour({"The window server is busy."});
    Answer failed;
    capture.shareableContent(recordContent(failed));
    EXPECT_EQ(failed.error, ScreenCaptureError{"The window server is busy."});
    EXPECT_FALSE(failed.content);

    capture.setContentBehaviour({std::nullopt, true});
    Answer nothing;
    capture.shareableContent(recordContent(nothing));
    EXPECT_EQ(nothing.calls, 1);
    EXPECT_FALSE(nothing.content || nothing.error);

    capture.setContentBehaviour({std::nullopt, false, false, true});
    Answer held;
    capture.shareableContent(recordContent(held));
    EXPECT_EQ(held.calls, 0);
    EXPECT_EQ(capture.release(), 1U);
    EXPECT_EQ(held.calls, 1);
    EXPECT_TRUE(held.content);
    EXPECT_EQ(capture.contentRequestCount(), 4U);
}

TEST(ScreenCaptureTest, AListedWindowKeepsTheEntrysFactsAndHasAnOwnerOnlyForAProcessNumber)
{
    struct Case {
        ProcessIdentifier owner;
        WindowListBounds bounds;
        std::optional<ProcessIdentifier> owningProcess;
        foundation::Rect frame;
    };
    for (const Case& testCase : std::vector<Case>{
             {4242, {10, 20, 300, 200}, 4242, {10, 20, 300, 200}},
             // No process: the window has no owning application, not the process numbered 0.
             {0, {10, 20, 300, 200}, std::nullopt, {10, 20, 300, 200}},
             {-1, {10, 20, 300, 200}, std::nullopt, {10, 20, 300, 200}},
             // Bounds the window server did not give count as 0.
             {4242, {std::nullopt, 20, std::nullopt, 200}, 4242, {0, 20, 0, 200}},
         }) {
        const WindowListEntry entry{.number = 0x2a00007,
                                    .ownerProcessIdentifier = testCase.owner,
                                    .layer = 3,
                                    .bounds = testCase.bounds,
                                    .title = "Inbox",
                                    .isOnScreen = true,
                                    .isActive = true};
        const ShareableWindow expected{.windowID = 0x2a00007,
                                       .frame = testCase.frame,
                                       .isOnScreen = true,
                                       .isActive = true,
                                       .layer = 3,
                                       .owningProcessIdentifier = testCase.owningProcess,
                                       .title = "Inbox"};
        EXPECT_EQ(shareableWindow(entry), expected) << "owner " << testCase.owner;
    }
}

TEST(ScreenCaptureTest, ImagesAreTheScriptedPixelsUnderTheSourceRectangleScaledToTheOutputSize)
{
    SimulatedDesktopFixture fixture;
    SimulatedScreenCapture capture(fixture.windowList);
    // A 200 by 100 point window drawn at 2 pixels per point: red on the left, blue on the right.
    const ShareableWindow window{7, {50, 50, 200, 100}, true, true, 0, 1, "Canvas"};
    RGBABitmap pixels = *RGBABitmap::make(400, 200);
    for (int64_t y = 0; y < 200; ++y) {
        for (int64_t x = 0; x < 400; ++x) {
            uint8_t* pixel = pixels.pixel(x, y);
            pixel[x < 200 ? 0 : 2] = 255;
            pixel[3] = 255;
        }
    }
    capture.setWindowPixels(7, pixels);

    Answer right;
    capture.captureImage(window, {100, 0, 100, 100}, 30, 20, recordImage(right));
    ASSERT_TRUE(right.image);
    EXPECT_EQ(right.image->width, 30);
    EXPECT_EQ(right.image->height, 20);
    EXPECT_EQ(std::vector<uint8_t>(right.image->pixel(0, 0), right.image->pixel(0, 0) + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(right.image->pixel(29, 19), right.image->pixel(29, 19) + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));

    // A window without scripted pixels is opaque white.
    Answer white;
    capture.captureImage({8, {0, 0, 300, 300}, true, false, 0, 1, std::nullopt}, {0, 0, 10, 10}, 4, 4,
                         recordImage(white));
    ASSERT_TRUE(white.image);
    EXPECT_EQ(white.image->bytes, std::vector<uint8_t>(64, 255));

    capture.setImageBehaviour({std::nullopt, true});
    Answer nothing;
    capture.captureImage(window, {0, 0, 10, 10}, 20, 20, recordImage(nothing));
    EXPECT_FALSE(nothing.image || nothing.error);

    ASSERT_EQ(capture.imageRequests().size(), 3U);
    EXPECT_EQ(capture.imageRequests()[0], (SimulatedScreenCapture::ImageRequest{window, {100, 0, 100, 100}, 30, 20}));

    Answer fromWorker;
    {
        SimulatedScreenCapture workerCapture(fixture.windowList);
        workerCapture.setImageBehaviour({std::nullopt, false, true});
        workerCapture.captureImage(window, {0, 0, 10, 10}, 20, 20, recordImage(fromWorker));
    }  // its destruction joins the worker
    EXPECT_EQ(fromWorker.calls, 1);
    EXPECT_TRUE(fromWorker.image);
    EXPECT_NE(fromWorker.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace quillora::platform
