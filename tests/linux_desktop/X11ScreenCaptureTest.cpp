#include "platform/linux/X11ScreenCapture.h"

#include "platform/linux/GLibMainExecutor.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/ScreenCapture.h"
#include "support/desktop/TestField.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(X11ScreenCaptureTest, "--no-a11y --wm");

struct Capture {
    std::optional<RGBABitmap> image;
    std::optional<ScreenCaptureError> error;
};

bool isMagenta(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return red > 240 && green < 16 && blue > 240;
}

class X11ScreenCaptureTest : public ::testing::Test {
protected:
    Capture capture(const ShareableWindow& window, const foundation::Rect& source, std::int64_t width,
                    std::int64_t height)
    {
        Capture result;
        int calls = 0;
        screenCapture.captureImage(window, source, width, height,
                                   [&](std::optional<RGBABitmap> image, std::optional<ScreenCaptureError> error) {
                                       ++calls;
                                       result = {std::move(image), std::move(error)};
                                   });
        EXPECT_EQ(calls, 1);
        return result;
    }

    std::optional<ShareableWindow> shareableWindow(const std::string& title)
    {
        std::optional<ShareableWindow> found;
        screenCapture.shareableContent([&](std::optional<ShareableContent> content, std::optional<ScreenCaptureError>) {
            for (const auto& window : content ? content->windows : std::vector<ShareableWindow>{}) {
                if (window.title == title) {
                    found = window;
                }
            }
        });
        return found;
    }

    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    X11Display display;
    X11ScreenCapture screenCapture{display, executor};
};

TEST_F(X11ScreenCaptureTest, CapturesTheWindowsOwnPixelsUnderACoveringPanel)
{
    EXPECT_TRUE(screenCapture.hasScreenCaptureAccess());
    EXPECT_TRUE(screenCapture.requestScreenCaptureAccess());
    EXPECT_TRUE(screenCapture.accessRequested());

    TestFieldOptions options;
    options.title = "Captured field";
    options.x = 60;
    options.y = 80;
    options.qtAccessibility = false;
    auto field = TestField::start(TestFieldToolkit::qt, options);
    std::optional<ShareableWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = shareableWindow("Captured field")) && window->isActive; }));
    ASSERT_TRUE(waitUntil([&] { return screenCapture.redirectedWindow() == window->windowID; }));
    // The caret is drawn once the field has focus; a capture before that differs from one after.
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
    ASSERT_TRUE(field->sync());
    const testing::FieldBox box = *field->frame("window");

    // A magenta override-redirect panel over the middle of the field.
    const int panelX = box.x + 20;
    const int panelY = box.y + 10;
    Window panel = 0;
    ASSERT_TRUE(display.trap([&](Display* native) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xFF00FF;
        panel = XCreateWindow(native, display.rootWindow(), panelX, panelY, 120, 40, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(native, panel);
        XSync(native, False);
    }));

    QImage root = testing::captureRootRegion(box.x, box.y, box.width, box.height);
    ASSERT_FALSE(root.isNull());
    const QColor underPanel = root.pixelColor(panelX - box.x + 5, panelY - box.y + 5);
    EXPECT_TRUE(isMagenta(underPanel.red(), underPanel.green(), underPanel.blue()));

    // The client area, in points from the frame's top-left corner.
    const foundation::Rect client{box.x - window->frame.x, box.y - window->frame.y, double(box.width),
                                  double(box.height)};
    Capture own;
    const auto holdsNoPanel = [&] {
        own = capture(*window, client, box.width, box.height);
        if (!own.image) {
            return false;
        }
        for (std::int64_t y = 0; y < own.image->height; ++y) {
            for (std::int64_t x = 0; x < own.image->width; ++x) {
                const std::uint8_t* pixel = own.image->pixel(x, y);
                if (isMagenta(pixel[0], pixel[1], pixel[2])) {
                    return false;
                }
            }
        }
        return true;
    };
    // The field repaints itself once it is redirected.
    EXPECT_TRUE(waitUntil(holdsNoPanel)) << testing::saveCapture(root, "capture-root");
    ASSERT_TRUE(own.image) << own.error->localizedDescription;
    // Away from the panel the field's own pixels are the screen's. The field may still be painting
    // (a late focus change draws the caret), so both sides are taken again until they settle.
    int compared = 0;
    const auto differences = [&] {
        std::vector<std::string> found;
        compared = 0;
        for (int y = 0; y < box.height; y += 7) {
            for (int x = 0; x < box.width; x += 7) {
                const bool covered = x + box.x >= panelX && x + box.x < panelX + 120 && y + box.y >= panelY &&
                                     y + box.y < panelY + 40;
                if (covered) {
                    continue;
                }
                const QColor screen = root.pixelColor(x, y);
                const std::uint8_t* pixel = own.image->pixel(x, y);
                if (std::array{int(pixel[0]), int(pixel[1]), int(pixel[2])} !=
                    std::array{screen.red(), screen.green(), screen.blue()}) {
                    found.push_back(std::to_string(x) + "," + std::to_string(y));
                }
                ++compared;
            }
        }
        return found;
    };
    const bool settled = waitUntil([&] {
        if (own.image && !root.isNull() && differences().empty()) {
            return true;
        }
        root = testing::captureRootRegion(box.x, box.y, box.width, box.height);
        own = capture(*window, client, box.width, box.height);
        return false;
    });
    ASSERT_TRUE(own.image && !root.isNull());
    EXPECT_TRUE(settled) << ::testing::PrintToString(differences());
    EXPECT_GT(compared, 100);

    // 200 × 100 points at 400 × 200 pixels.
    const Capture scaled = capture(*window, {0, 0, 200, 100}, 400, 200);
    ASSERT_TRUE(scaled.image);
    EXPECT_EQ(scaled.image->width, 400);
    EXPECT_EQ(scaled.image->height, 200);
    display.trap([&](Display* native) { XDestroyWindow(native, panel); });
}

TEST_F(X11ScreenCaptureTest, AnswersAnErrorForAWindowThatIsGone)
{
    Window gone = 0;
    ASSERT_TRUE(display.trap([&](Display* native) {
        gone = XCreateSimpleWindow(native, display.rootWindow(), 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(native, gone);
        XDestroyWindow(native, gone);
    }));
    ShareableWindow window;
    window.windowID = static_cast<std::uint32_t>(gone);
    const Capture result = capture(window, {0, 0, 10, 10}, 10, 10);
    EXPECT_FALSE(result.image);
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.error->localizedDescription.empty());
}

}  // namespace
}  // namespace quillora::platform
