// The program's ghost text panel over another application's field, as a user sees it: at the
// field's caret, it leaves the field its focus, its keys and its clicks, and without a
// compositing manager it covers the field with its ink alone.
#include "overlay/OverlayController.h"

#include "core/SuggestionSettingsModel.h"
#include "linux_desktop/QtWidgetsApplicationOnX11.h"
#include "overlay/SuggestionDisplayView.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/linux/LinuxScreens.h"
#include "platform/linux/QtTextMeasurer.h"
#include "platform/linux/X11Display.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/ScreenCapture.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include "linux_desktop/QtPanelWindowsOnX11.h"
#include <X11/extensions/XTest.h>

namespace quillora::testing {
namespace {

using platform::XWindowId;

QUILLORA_DESKTOP_SUITE(QtGhostPanelOverFieldTest, "--no-a11y");
QUILLORA_DESKTOP_SUITE(QtGhostPanelOverFieldUnderAWindowManagerTest, "--no-a11y --wm");

constexpr const char* ghostText = "fox jumps";
// The field's font size as the program reads it from the field, so that the test knows the
// ghost text's font.
constexpr double fontSize = 16;

// Ink the ghost text leaves on the screen: clearly unlike what was there, and grey.
bool isGreyInk(QRgb shown, QRgb before)
{
    const int difference = std::abs(qRed(shown) - qRed(before)) + std::abs(qGreen(shown) - qGreen(before)) +
                           std::abs(qBlue(shown) - qBlue(before));
    const int brightest = std::max({qRed(shown), qGreen(shown), qBlue(shown)});
    const int darkest = std::min({qRed(shown), qGreen(shown), qBlue(shown)});
    return difference > 60 && brightest - darkest <= 16 && darkest >= 30 && brightest <= 220;
}

struct GhostPanelOverFieldFixture : ::testing::Test {
    static void SetUpTestSuite() { ensureQtApplicationOnX11(); }

    void SetUp() override
    {
        // Changes of the root's properties (the active window) wake the waits below.
        ASSERT_TRUE(
            display.trap([&](Display* native) { XSelectInput(native, display.rootWindow(), PropertyChangeMask); }));
        // The suites' desktops have no accessibility bus: the field's own reports say what it holds.
        field = TestField::start(TestFieldToolkit::qt, {.x = 60, .y = 60, .qtAccessibility = false});
        field->send("focus single");
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
        field->send("set single The quick");
        ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "The quick"; }));
        ASSERT_TRUE(field->sync());
        // The field's window holds the X input focus, and under a window manager is the active one.
        const bool wm = display.readWindow(display.rootWindow(), "_NET_SUPPORTING_WM_CHECK").has_value();
        const auto fieldIsActive = [&] {
            const XWindowId focus = inputFocus(display);
            return focus > PointerRoot && focus != display.rootWindow() && (!wm || activeWindow() == focus);
        };
        ASSERT_TRUE(waitUntil(fieldIsActive))
            << "focus " << inputFocus(display) << ", active " << activeWindow().value_or(0);
    }

    // Shows the ghost text at the field's caret as the program does, and waits until the X
    // server shows the panel.
    void showGhost()
    {
        const std::optional<platform::LinuxScreenSpace> space = screens.screenSpace();
        ASSERT_TRUE(space.has_value());
        const FieldBox caret = *field->caret("single");
        const FieldBox frame = *field->frame("single");
        const SuggestionOverlayGeometry geometry{
            .caretRect =
                space->yUpPoints({double(caret.x), double(caret.y), double(caret.width), double(caret.height)}),
            .inputFrameRect =
                space->yUpPoints({double(frame.x), double(frame.y), double(frame.width), double(frame.height)}),
            .focusChangeSequence = ++sequence,
            .axFontPointSize = fontSize,
        };
        overlay.show(ghostText, geometry, {.caretRect = geometry.caretRect, .inputFrameRect = geometry.inputFrameRect});
        ASSERT_TRUE(overlay.state().isVisible()) << overlay.state().reason();
        ASSERT_TRUE(waitUntil([&] {
            syncQt();
            const std::optional<XWindowAttributes> found = windowAttributes(display, ghostWindow());
            return found && found->map_state == IsViewable;
        }));
        ghostBox = *rootGeometry(display, ghostWindow());
    }

    XWindowId ghostWindow() { return windowOf(overlay.panel()); }
    std::optional<XWindowId> activeWindow() { return display.readWindow(display.rootWindow(), "_NET_ACTIVE_WINDOW"); }

    // Clicks the first button at a root position as the user's mouse would.
    void click(int x, int y)
    {
        Display* native = display.native();
        XTestFakeMotionEvent(native, DefaultScreen(native), x, y, CurrentTime);
        XTestFakeButtonEvent(native, 1, True, CurrentTime);
        XTestFakeButtonEvent(native, 1, False, CurrentTime);
        XSync(native, False);
    }

    platform::X11Display display;
    platform::QtTextMeasurer measurer;
    QtClickThroughPanels panels{measurer};
    platform::LinuxScreens screens{display};
    platform::InMemoryUserDefaults defaults;
    OverlayController overlay{std::make_shared<SuggestionSettingsModel>(defaults), panels, screens, measurer};
    std::uint64_t sequence = 0;
    std::unique_ptr<TestField> field;
    XTestKeyboard keyboard;
    // The shown panel on the root, in X pixels: x, y, width, height.
    std::array<int, 4> ghostBox{};

    // The panel leaves the focus and the keys with the field, and a click on it reaches the field.
    void leavesTheFieldItsFocusKeysAndClicks()
    {
        const XWindowId focusBefore = inputFocus(display);
        const std::optional<XWindowId> activeBefore = activeWindow();
        ASSERT_NO_FATAL_FAILURE(showGhost());
        const FieldBox caret = *field->caret("single");
        EXPECT_GE(ghostBox[0], caret.x + caret.width) << "right of the caret";
        EXPECT_LT(ghostBox[1], caret.y + caret.height) << "level with the caret";
        EXPECT_GT(ghostBox[1] + ghostBox[3], caret.y) << "level with the caret";

        const std::optional<XWindowAttributes> shown = windowAttributes(display, ghostWindow());
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(shown->override_redirect);
        EXPECT_TRUE(shapeRectangles(display, ghostWindow(), ShapeInput).empty()) << "no part takes input";
        EXPECT_EQ(inputFocus(display), focusBefore);
        EXPECT_EQ(activeWindow(), activeBefore);

        keyboard.type(" brown fox jumps over");
        EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "The quick brown fox jumps over"; }))
            << field->text("single").value_or("(no text)");
        EXPECT_EQ(field->focused(), "single");

        // The caret to the start of the field, then a click on the panel brings it back under
        // the click, into the text typed beneath the panel.
        keyboard.press("Home");
        keyboard.release("Home");
        ASSERT_TRUE(field->waitFor([&] { return field->caret("single")->x < caret.x - 20; }));
        const int homeX = field->caret("single")->x;
        const int reportsBefore = field->caretReportCount("single");
        const int clickX = ghostBox[0] + ghostBox[2] / 2;
        click(clickX, ghostBox[1] + ghostBox[3] / 2);
        EXPECT_TRUE(field->waitFor([&] {
            return field->caretReportCount("single") > reportsBefore && field->caret("single")->x != homeX;
        })) << "the click did not reach the field";
        EXPECT_NEAR(field->caret("single")->x, clickX, 12) << "the caret stands where the user clicked";
        EXPECT_EQ(inputFocus(display), focusBefore);
        EXPECT_EQ(field->text("single"), "The quick brown fox jumps over");
    }

    // Without a compositing manager only the ink covers the field; a compositing manager gets the
    // whole translucent panel.
    void coversTheFieldWithItsInkAlone(const std::string& captureName)
    {
        const FieldBox window = *field->frame("window");
        const auto capture = [&] { return captureRootRegion(window.x, window.y, window.width, window.height); };
        const QImage before = capture();
        ASSERT_FALSE(before.isNull());
        ASSERT_NO_FATAL_FAILURE(showGhost());
        // Qt paints the panel after mapping it.
        const auto pixelAt = [&](const QImage& image, int rootX, int rootY) {
            return image.pixel(rootX - window.x, rootY - window.y);
        };
        const auto inkCount = [&](const QImage& image) {
            int count = 0;
            for (int y = ghostBox[1]; y < ghostBox[1] + ghostBox[3]; ++y) {
                for (int x = ghostBox[0]; x < ghostBox[0] + ghostBox[2]; ++x) {
                    count += isGreyInk(pixelAt(image, x, y), pixelAt(before, x, y)) ? 1 : 0;
                }
            }
            return count;
        };
        QImage after;
        const bool inked = waitUntil([&] {
            syncQt();
            after = capture();
            return inkCount(after) >= 30;
        });
        saveCapture(before, captureName + "-before");
        saveCapture(after, captureName + "-after");
        ASSERT_TRUE(inked) << "no grey ink where the panel is";

        const int left = ghostBox[0];
        const int top = ghostBox[1];
        const int right = ghostBox[0] + ghostBox[2] - 1;
        const int bottom = ghostBox[1] + ghostBox[3] - 1;
        for (const auto& [x, y] :
             std::array<std::pair<int, int>, 4>{{{left, top}, {right, top}, {left, bottom}, {right, bottom}}}) {
            EXPECT_EQ(pixelAt(after, x, y), pixelAt(before, x, y)) << "corner " << x << "," << y;
        }
        // The text starts at the panel's left edge; the blank between the words shows the field.
        const platform::Font font = SuggestionDisplayView{.text = ghostText, .fontSize = fontSize}.textFont();
        const double textWidth = measurer.width(ghostText, font);
        const int gap = left + static_cast<int>((measurer.width("fox", font) + measurer.width("fox ", font)) / 2);
        int gapChanged = 0;
        for (int y = top; y <= bottom; ++y) {
            gapChanged += pixelAt(after, gap, y) != pixelAt(before, gap, y) ? 1 : 0;
        }
        EXPECT_EQ(gapChanged, 0) << "pixels changed between the words, at x " << gap;
        // Whatever changed on the window is grey ink within the text's bounds.
        int outside = 0;
        int notGrey = 0;
        for (int y = window.y; y < window.y + window.height; ++y) {
            for (int x = window.x; x < window.x + window.width; ++x) {
                const QRgb shown = pixelAt(after, x, y);
                const QRgb was = pixelAt(before, x, y);
                if (shown == was) {
                    continue;
                }
                outside += x < left || x > left + textWidth + 1 || y < top || y > bottom ? 1 : 0;
                notGrey += isGreyInk(shown, was) ? 0 : 1;
            }
        }
        EXPECT_EQ(outside, 0) << "pixels changed outside the text's bounds";
        EXPECT_EQ(notGrey, 0) << "changed pixels that are not grey ink";

        overlay.hide("Focus moved.");
        syncQt();
        {
            CompositingManagerSelection compositor(display);
            ASSERT_NO_FATAL_FAILURE(showGhost());
            const std::vector<XRectangle> whole = shapeRectangles(display, ghostWindow(), ShapeBounding);
            ASSERT_EQ(whole.size(), 1U) << "a mask while a compositing manager runs";
            EXPECT_EQ(whole[0].width, ghostBox[2]);
            EXPECT_EQ(whole[0].height, ghostBox[3]);
            overlay.hide("Focus moved.");
            syncQt();
        }
    }
};

using QtGhostPanelOverFieldTest = GhostPanelOverFieldFixture;
using QtGhostPanelOverFieldUnderAWindowManagerTest = GhostPanelOverFieldFixture;

TEST_F(QtGhostPanelOverFieldTest, LeavesTheFieldItsFocusKeysAndClicks) { leavesTheFieldItsFocusKeysAndClicks(); }

TEST_F(QtGhostPanelOverFieldTest, WithoutACompositorCoversTheFieldWithItsInkAlone)
{
    coversTheFieldWithItsInkAlone("ghost-panel-over-qt-field");
}

TEST_F(QtGhostPanelOverFieldUnderAWindowManagerTest, LeavesTheFieldItsFocusKeysAndClicks)
{
    leavesTheFieldItsFocusKeysAndClicks();
}

TEST_F(QtGhostPanelOverFieldUnderAWindowManagerTest, WithoutACompositorCoversTheFieldWithItsInkAlone)
{
    coversTheFieldWithItsInkAlone("ghost-panel-over-qt-field-openbox");
}

}  // namespace
}  // namespace quillora::testing
