#include "context/ScreenCaptureWindowScreenshotService.h"

#include "foundation/ProcessInfo.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "support/GeometryPrinting.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using platform::ShareableWindow;
using Service = ScreenCaptureWindowScreenshotService;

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

    // A primary screen 1080 high with a second one above it reaching 2520.
    screens.setScreens({{{0, 0, 1920, 1080}, {}, 1, 1.0}, {{0, 1080, 1920, 1440}, {}, 2, 2.0}});
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect), (Rect{100, 2400, 2, 20}));
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(
                  screens, WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect)),
              rect);

    screens.setScreens({});
    EXPECT_EQ(WindowScreenshotService::flipRectToTopLeftScreenSpace(screens, rect), rect);
}

TEST(WindowScreenshotServiceTest, CapturesAtTheScaleOfTheScreenHoldingTheCentreElseTheMainScreenElseTwo)
{
    const std::vector<platform::Screen> screens{{{0, 0, 1000, 800}, {}, 1, 1.0}, {{1000, 0, 1000, 800}, {}, 2, 3.0}};
    // Top-left rectangles; the second screen shows the one whose centre lies at x 1200.
    EXPECT_EQ(Service::backingScaleFactor({1150, 100, 100, 100}, screens, screens[0]), 3.0);
    EXPECT_EQ(Service::backingScaleFactor({100, 100, 100, 100}, screens, screens[1]), 1.0);
    EXPECT_EQ(Service::backingScaleFactor({5000, 100, 100, 100}, screens, screens[1]), 3.0);
    EXPECT_EQ(Service::backingScaleFactor({5000, 100, 100, 100}, screens, std::nullopt), 2.0);
}

// The windows are given in top-left points and no screens are passed, so that both spaces
// coincide.
TEST(WindowScreenshotServiceTest, BestWindowPrefersTheFieldsWindowThenLayerZeroActiveLargerLowerNumber)
{
    const auto window = [](std::uint32_t id, Rect frame, std::int64_t layer = 0, bool active = false,
                           bool onScreen = true) {
        return ShareableWindow{id, frame, onScreen, active, layer, 7, std::nullopt};
    };
    const Rect caret{500, 400, 2, 16};
    const Rect field{400, 395, 300, 26};
    struct Case {
        const char* name;
        std::vector<ShareableWindow> windows;
        std::optional<std::uint32_t> chosen;
    };
    const std::vector<Case> cases{
        {"the window holding the field beats a larger one not touching it",
         {window(1, {1000, 0, 1400, 1000}), window(2, {100, 100, 900, 700})},
         2},
        {"layer 0 beats a floating window", {window(4, {0, 0, 1200, 900}, 3), window(5, {0, 0, 1000, 800})}, 5},
        {"then the active one", {window(6, {0, 0, 1200, 900}), window(7, {0, 0, 1000, 800}, 0, true)}, 7},
        {"then the larger one", {window(8, {0, 0, 1000, 800}), window(9, {0, 0, 1200, 900})}, 9},
        {"then the smaller number", {window(11, {0, 0, 1000, 800}), window(10, {0, 0, 1000, 800})}, 10},
        {"a window narrower than 200 points is never chosen",
         {window(12, {450, 300, 180, 500}), window(13, {1000, 0, 1000, 800})},
         13},
        {"nor one lower than 120 points", {window(14, {300, 380, 600, 119})}, std::nullopt},
        {"a 180 by 500 window alone leaves none", {window(15, {450, 300, 180, 500})}, std::nullopt},
        {"an off-screen window is no candidate", {window(16, {0, 0, 1000, 800}, 0, false, false)}, std::nullopt},
    };
    for (const Case& test : cases) {
        const std::optional<ShareableWindow> best = Service::bestWindow(caret, field, test.windows, {});
        EXPECT_EQ(best ? std::optional(best->windowID) : std::nullopt, test.chosen) << test.name;
    }
    // Without a field frame the caret alone decides; a caret of no width on a window's edge
    // (outside it, for the edge is its maximum) still meets that window.
    EXPECT_EQ(Service::bestWindow(caret, std::nullopt, cases[0].windows, {})->windowID, 2U);
    const std::vector<ShareableWindow> besideTheCaret{window(17, {1000, 0, 1000, 800}),
                                                      window(18, {200, 300, 300, 300})};
    EXPECT_EQ(Service::bestWindow({500, 400, 0, 16}, std::nullopt, besideTheCaret, {})->windowID, 18U);
}

TEST(WindowScreenshotServiceTest, RegionEndsAtTheFieldsTopEdgeInsideTheWindow)
{
    const Rect window{0, 0, 1200, 900};
    struct Case {
        const char* name;
        Rect caret;
        std::optional<Rect> field;
        Rect windowFrame;
        Rect region;
    };
    const std::vector<Case> cases{
        {"a field 700 points below the top", {500, 705, 2, 16}, Rect{450, 700, 300, 30}, window, {350, 100, 500, 600}},
        {"a field 100 points below the top: the region slides over the field",
         {500, 105, 2, 16},
         Rect{450, 100, 300, 30},
         window,
         {350, 0, 500, 600}},
        {"no field frame: the reference dimension centred on the caret",
         {600, 705, 2, 16},
         std::nullopt,
         window,
         {181, 105, 840, 600}},
        {"an empty field frame counts as none", {600, 705, 2, 16}, Rect{450, 700, 0, 0}, window, {181, 105, 840, 600}},
        {"a narrow window limits the width", {300, 705, 2, 16}, std::nullopt, {0, 0, 700, 900}, {0, 105, 700, 600}},
        {"near the right edge it stays inside", {1150, 705, 2, 16}, std::nullopt, window, {360, 105, 840, 600}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Service::regionCropRect(test.caret, test.field, test.windowFrame, 640, {}), test.region) << test.name;
    }
}

// A frontmost application "Notes" with one window, on the simulated desktop's 1440 by 900
// screen at 2 pixels per point; fields are given in top-left points and turned into the
// bottom-left points of focus records.
struct CaptureFixture {
    CaptureFixture()
    {
        processIdentifier = fixture.desktop.launch({"Notes", "com.example.notes", "/Applications/Notes.app"});
        fixture.desktop.activate(processIdentifier);
        window = fixture.desktop.addWindow(processIdentifier, {"Shopping list", {100, 50, 1200, 800}});
        fixture.executor.runUntilIdle();
    }

    static Rect bottomLeft(Rect topLeft)
    {
        return {topLeft.x, 900 - topLeft.y - topLeft.height, topLeft.width, topLeft.height};
    }
    // A focus record (snapshot or context) of the field.
    template <class Record>
    Record record(Rect caret, std::optional<Rect> field) const
    {
        Record record;
        record.processIdentifier = processIdentifier;
        record.caretRect = bottomLeft(caret);
        if (field) {
            record.inputFrameRect = bottomLeft(*field);
        }
        return record;
    }
    FocusedInputSnapshot snapshot(Rect caret, std::optional<Rect> field) const
    {
        return record<FocusedInputSnapshot>(caret, field);
    }
    FocusedInputContext context(Rect caret, std::optional<Rect> field) const
    {
        return record<FocusedInputContext>(caret, field);
    }
    template <class T>
    T finish(foundation::Task<T> task)
    {
        EXPECT_TRUE(fixture.executor.runUntil([&] { return task.isFinished(); }));
        return task.value();
    }
    // The error of a capture that must fail.
    template <class T>
    std::optional<WindowScreenshotError> failure(foundation::Task<T> task)
    {
        try {
            finish(task);
        } catch (const WindowScreenshotError& error) {
            return error;
        }
        return std::nullopt;
    }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedScreenCapture capture{fixture.windowList};
    Service service{capture, fixture.workspace, fixture.screens};
    platform::ProcessIdentifier processIdentifier = 0;
    platform::SimulatedDesktop::ElementId window{};
};

const Rect fieldCaret{600, 705, 2, 16};
const Rect fieldFrame{500, 700, 300, 30};

TEST(WindowScreenshotServiceTest, PreflightAndCaptureFailuresThrowTheirDescriptions)
{
    struct Case {
        const char* name;
        std::function<void(CaptureFixture&)> setUp;
        std::string description;
        // Whether the shareable content is asked for.
        bool asksForContent = true;
    };
    const std::string unable = "Unable to capture the frontmost window screenshot: ";
    const std::vector<Case> cases{
        {"without access", [](CaptureFixture& f) { f.capture.setAccess(false); },
         "Screen access is required to capture screenshot context.", false},
        {"another process is frontmost", [](CaptureFixture& f) { f.processIdentifier = 4242; },
         "No visible frontmost window was found for process 4242.", false},
        {"the content request fails",
         [](CaptureFixture& f) {
             f.capture.setContentBehaviour(
                 {"Could not read " +
                  foundation::ProcessInfo::current().environmentValue("HOME").value_or("/home/alice") +
                  "/Library/capture.state"});
         },
         unable + "Could not read <redacted local path>"},
        {"the content request answers nothing",
         [](CaptureFixture& f) {
             f.capture.setContentBehaviour({std::nullopt, true});
         },
         unable + "The windows on the screen could not be listed."},
        {"the image request fails", [](CaptureFixture& f) { f.capture.setImageBehaviour({"The display is asleep."}); },
         unable + "The display is asleep."},
        {"the image request answers nothing",
         [](CaptureFixture& f) {
             f.capture.setImageBehaviour({std::nullopt, true});
         },
         unable + "The screen capture returned no image."},
        {"the process shows only a window narrower than 200 points",
         [](CaptureFixture& f) {
             f.fixture.desktop.setFrame(f.window, {500, 200, 180, 700});
         },
         "No visible frontmost window was found for process " + std::string("<pid>") + "."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CaptureFixture f;
        test.setUp(f);
        std::string expected = test.description;
        if (const size_t pid = expected.find("<pid>"); pid != std::string::npos) {
            expected.replace(pid, 5, std::to_string(f.processIdentifier));
        }
        const std::optional<WindowScreenshotError> region =
            f.failure(f.service.captureFrontmostWindowRegion(f.snapshot(fieldCaret, fieldFrame), 640));
        const std::optional<WindowScreenshotError> crop =
            f.failure(f.service.captureCalibrationCrop(f.context(fieldCaret, fieldFrame)));
        ASSERT_TRUE(region && crop);
        EXPECT_EQ(region->message(), expected);
        EXPECT_EQ(crop->message(), expected);
        EXPECT_EQ(f.capture.contentRequestCount(), test.asksForContent ? 2U : 0U);
    }
}

TEST(WindowScreenshotServiceTest, RegionCaptureAsksForTheRegionRelativeToTheWindowAtTheScreensScale)
{
    CaptureFixture f;
    // Another application's window in front of the field is not the field's window.
    const platform::ProcessIdentifier other =
        f.fixture.desktop.launch({"Other", "com.example.other", "/Applications/Other.app"});
    f.fixture.desktop.addWindow(other, {"Palette", {0, 0, 1440, 900}});
    const FrontmostWindowRegion region =
        f.finish(f.service.captureFrontmostWindowRegion(f.snapshot(fieldCaret, fieldFrame), 640));
    EXPECT_EQ(region.windowTitle, "Shopping list");
    EXPECT_EQ(region.image.width, 1000);
    EXPECT_EQ(region.image.height, 1200);
    ASSERT_EQ(f.capture.imageRequests().size(), 1U);
    const platform::SimulatedScreenCapture::ImageRequest& request = f.capture.imageRequests()[0];
    EXPECT_EQ(request.window.title, "Shopping list");
    // The region (400, 100, 500, 600) less the window's origin (100, 50).
    EXPECT_EQ(request.sourceRect, (Rect{300, 50, 500, 600}));
    EXPECT_EQ(request.outputWidth, 1000);
    EXPECT_EQ(request.outputHeight, 1200);
}

TEST(WindowScreenshotServiceTest, CalibrationCropIsFourLinesAroundTheCaretClippedToTheWindow)
{
    struct Case {
        const char* name;
        Rect caret;
        std::optional<Rect> field;
        Rect windowFrame;
        // The crop's size in points, or none when it is empty.
        std::optional<Rect> source;
    };
    const std::vector<Case> cases{
        // Line height 16: 420 by 64 centred on the caret's centre (605, 405).
        {"a 10-point caret in a 1000-point field",
         {604, 400, 2, 10},
         Rect{100, 395, 1000, 20},
         {100, 50, 1200, 800},
         Rect{295, 323, 420, 64}},
        {"a 30-point caret without a field frame",
         {604, 390, 2, 30},
         std::nullopt,
         {100, 50, 1200, 800},
         Rect{385, 295, 240, 120}},
        // The crop spans y 373 to 437 (top-left); these windows end 8 and 8.5 points below its top.
        {"an overlap of 8 points is empty",
         {604, 400, 2, 10},
         Rect{100, 395, 1000, 20},
         {100, -419, 1200, 800},
         std::nullopt},
        {"an overlap of 8.5 points is captured",
         {604, 400, 2, 10},
         Rect{100, 395, 1000, 20},
         {100, -418.5, 1200, 800},
         Rect{295, 791.5, 420, 8.5}},
        // The crop spans x 395 to 815; this window ends 100.25 points to the right of 395.
        {"a window cut 100.25 points into the crop",
         {604, 400, 2, 10},
         Rect{100, 395, 1000, 20},
         {-704.75, 50, 1200, 800},
         Rect{1099.75, 323, 100.25, 64}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CaptureFixture f;
        f.fixture.desktop.setFrame(f.window, test.windowFrame);
        foundation::Task<CalibrationCrop> task = f.service.captureCalibrationCrop(f.context(test.caret, test.field));
        if (!test.source) {
            const std::optional<WindowScreenshotError> error = f.failure(task);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->failureMessage(), "Calibration crop was empty.");
            EXPECT_TRUE(f.capture.imageRequests().empty());
            continue;
        }
        const CalibrationCrop crop = f.finish(task);
        ASSERT_EQ(f.capture.imageRequests().size(), 1U);
        const platform::SimulatedScreenCapture::ImageRequest& request = f.capture.imageRequests()[0];
        EXPECT_EQ(request.sourceRect, *test.source);
        EXPECT_EQ(request.outputWidth, static_cast<std::int64_t>(std::ceil(2 * test.source->width)));
        EXPECT_EQ(crop.image.height, static_cast<std::int64_t>(std::ceil(2 * test.source->height)));
        // The requested rectangle, unclipped, in the caret's bottom-left space.
        const double lineHeight = std::max(test.caret.height, 16.0);
        const Rect caret = CaptureFixture::bottomLeft(test.caret);
        EXPECT_EQ(crop.cropRect, (Rect{caret.midX() - (test.field ? 420.0 : 240.0) / 2, caret.midY() - 2 * lineHeight,
                                       test.field ? 420.0 : 240.0, 4 * lineHeight}));
    }
}

TEST(WindowScreenshotServiceTest, CompletionsFromAWorkerThreadResumeTheCaptureOnceOnTheMainExecutor)
{
    CaptureFixture f;
    f.capture.setContentBehaviour({std::nullopt, false, true});
    f.capture.setImageBehaviour({std::nullopt, false, true});
    int resumptions = 0;
    std::thread::id resumedOn;
    const foundation::Task<void> capture = foundation::Task<void>::run([&]() -> foundation::Task<void> {
        const CalibrationCrop crop = co_await f.service.captureCalibrationCrop(f.context(fieldCaret, fieldFrame));
        ++resumptions;
        resumedOn = std::this_thread::get_id();
        EXPECT_FALSE(crop.image.isEmpty());
    });
    f.finish(capture);
    EXPECT_EQ(resumptions, 1);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace quillora
