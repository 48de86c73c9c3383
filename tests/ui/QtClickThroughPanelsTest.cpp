#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/VisualContextStatus.h"
#include "overlay/BottomDebugStatusView.h"
#include "overlay/CaretDebugView.h"
#include "overlay/FieldEdgeIconIndicatorView.h"
#include "overlay/FieldOutlineDebugView.h"
#include "overlay/GhostSuggestionView.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/linux/QtTextMeasurer.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

using platform::ClickThroughPanels;

using testing::ensureQtWidgetsApplication;
using testing::saveScreenshot;
using testing::settleQtEvents;

QPalette paletteWithWindow(QColor window)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

GhostSuggestionView ghostView(bool rightToLeft, bool hint)
{
    GhostSuggestionView view;
    view.fontSize = 16;
    view.layout.isRightToLeft = rightToLeft;
    view.layout.lines = {{.text = rightToLeft ? "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD" : "Hello world",
                          .showsAcceptanceHint = hint}};
    view.showsSuggestionHint = hint;
    view.acceptanceKeyLabel = "Tab";
    return view;
}

// Where a painting has ink: the columns of its opaque pixels (the ghost text) and of every
// painted pixel (text and keycap), and the colours of the opaque ones.
struct Ink {
    int opaqueLeft = INT_MAX, opaqueRight = -1;
    int inkLeft = INT_MAX, inkRight = -1;
    int opaqueCount = 0;
    int maxGreyDeviation = 0;
    std::optional<int> grey;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                continue;
            }
            ink.inkLeft = std::min(ink.inkLeft, x);
            ink.inkRight = std::max(ink.inkRight, x);
            if (qAlpha(pixel) == 255) {
                ink.opaqueLeft = std::min(ink.opaqueLeft, x);
                ink.opaqueRight = std::max(ink.opaqueRight, x);
                ++ink.opaqueCount;
                if (!ink.grey) {
                    ink.grey = qRed(pixel);
                }
                for (int channel : {qRed(pixel), qGreen(pixel), qBlue(pixel)}) {
                    ink.maxGreyDeviation = std::max(ink.maxGreyDeviation, std::abs(channel - *ink.grey));
                }
            }
        }
    }
    return ink;
}

CaretDebugView caretMarker()
{
    CaretDebugView view;
    view.source = "exact primary";
    view.role = "AXTextArea";
    view.caretHeight = 18;
    view.color = caretSourceColor(view.source);
    return view;
}

BottomDebugStatusView statusCard(VisualContextStatus status)
{
    BottomDebugStatusView view;
    view.visualContextStatus = std::move(status);
    view.excerptCharacterCount = 1204;
    view.pollEvent = FocusPollingEvent{.sequence = 7,
                                       .focusChangeSequence = 42,
                                       .didChangeFocusedInput = true,
                                       .applicationName = "Mail",
                                       .capabilitySummary = "Supported",
                                       .durationMilliseconds = 3.42};
    view.maxWidth = 620;
    return view;
}

FieldOutlineDebugView fieldOutline(foundation::Size size)
{
    FieldOutlineDebugView view;
    view.size = size;
    return view;
}

// How a colour stands out: a clear hue of green or red, or neither.
enum class Hue { green, red, other };

Hue hueOf(QRgb pixel)
{
    const QColor colour = QColor::fromRgba(pixel);
    if (qAlpha(pixel) < 64 || colour.hsvSaturationF() < 0.5 || colour.valueF() < 0.4) {
        return Hue::other;
    }
    const float hue = colour.hsvHueF() * 360;
    if (hue >= 100 && hue <= 160) {
        return Hue::green;
    }
    return hue <= 15 || hue >= 345 ? Hue::red : Hue::other;
}

// The pixels of each hue inside `area`.
std::map<Hue, int> huesIn(const QImage& image, QRect area)
{
    std::map<Hue, int> counts;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    area = area.intersected(argb.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[hueOf(argb.pixel(x, y))];
        }
    }
    return counts;
}

class QtClickThroughPanelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtWidgetsApplication(); }
    void SetUp() override { QApplication::setPalette(paletteWithWindow(QColor(236, 236, 236))); }

    QImage painted(platform::ClickThroughPanel& panel) { return QtClickThroughPanels::widget(panel)->grab().toImage(); }

    platform::QtTextMeasurer measurer;
    QtClickThroughPanels panels{measurer};
};

TEST_F(QtClickThroughPanelsTest, PanelsAreClickThroughToolWindowsThatNeverTakeTheFocus)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    const QWidget* widget = QtClickThroughPanels::widget(*panel);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle(), "ghost");
    const Qt::WindowFlags flags = widget->windowFlags();
    for (Qt::WindowType flag :
         {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
          Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint, Qt::NoDropShadowWindowHint}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    for (Qt::WidgetAttribute attribute :
         {Qt::WA_ShowWithoutActivating, Qt::WA_TranslucentBackground, Qt::WA_TransparentForMouseEvents}) {
        EXPECT_TRUE(widget->testAttribute(attribute)) << attribute;
    }
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->fittingSize(), (foundation::Size{}));
}

TEST_F(QtClickThroughPanelsTest, ShowingMovingAndHidingKeepTheFocusWhereItWas)
{
    QWidget ordinary;
    ordinary.setGeometry(50, 50, 200, 100);
    ordinary.show();
    ordinary.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());

    const auto ghost = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    const auto indicator = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    ghost->setContent(std::make_shared<GhostSuggestionView>(ghostView(false, true)));
    for (platform::ClickThroughPanel* panel : {ghost.get(), indicator.get()}) {
        panel->setFrame({10, 20, 100, 30}, true);
        panel->orderFrontRegardless();
        settleQtEvents();
        EXPECT_TRUE(panel->isVisible());
        panel->setFrame({40, 60, 100, 30}, true);
        settleQtEvents();
        EXPECT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());
    }
    ghost->orderOut();
    indicator->orderOut();
    settleQtEvents();
    EXPECT_FALSE(ghost->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());
}

TEST_F(QtClickThroughPanelsTest, FramesGrowUpwardsFromTheBottomOfThePrimaryScreen)
{
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    EXPECT_EQ(QtClickThroughPanels::widget(*panel)->geometry(), QRect(0, height - 10, 10, 10));

    panel->setFrame({10, 20, 100, 30}, false);
    EXPECT_EQ(QtClickThroughPanels::widget(*panel)->geometry(), QRect(10, height - 50, 100, 30));
    EXPECT_EQ(panel->frame(), (foundation::Rect{10, 20, 100, 30}));
}

TEST_F(QtClickThroughPanelsTest, TheWidgetTakesTheIdealSizeOfItsContent)
{
    const std::shared_ptr<const platform::PanelContent> contents[] = {
        std::make_shared<GhostSuggestionView>(ghostView(false, true)),
        std::make_shared<CaretDebugView>(caretMarker()),
        std::make_shared<FieldOutlineDebugView>(fieldOutline({404, 44})),
        std::make_shared<BottomDebugStatusView>(statusCard(VisualContextStatus::ready())),
        std::make_shared<FieldEdgeIconIndicatorView>(),
    };
    for (const auto& content : contents) {
        const platform::PanelContent& shown = *content;
        SCOPED_TRACE(typeid(shown).name());
        const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
        panel->setContent(content);
        const foundation::Size ideal = content->idealSize(measurer);
        EXPECT_EQ(panel->fittingSize(), ideal);
        panel->setFrame({0, 0, ideal.width, ideal.height}, true);
        EXPECT_EQ(QtClickThroughPanels::widget(*panel)->size(),
                  QSize(static_cast<int>(std::ceil(ideal.width)), static_cast<int>(std::ceil(ideal.height))));
    }
}

// The ghost text is painted in the scheme's grey, 0.45 on light and 0.65 on dark, and the
// keycap, drawn translucent, stands after the text in its writing direction.
TEST_F(QtClickThroughPanelsTest, PaintsTheGhostTextInTheSchemeGreyWithTheKeycapAfterIt)
{
    for (bool rightToLeft : {false, true}) {
        for (bool hint : {false, true}) {
            for (bool dark : {false, true}) {
                const std::string name = std::string("ghost-") + (rightToLeft ? "rtl" : "ltr") +
                                         (hint ? "-keycap" : "") + (dark ? "-dark" : "-light");
                SCOPED_TRACE(name);
                QApplication::setPalette(paletteWithWindow(dark ? QColor(30, 30, 32) : QColor(236, 236, 236)));
                const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
                panel->setContent(std::make_shared<GhostSuggestionView>(ghostView(rightToLeft, hint)));
                const foundation::Size size = panel->fittingSize();
                panel->setFrame({100, 100, size.width, size.height}, true);
                const QImage image = painted(*panel);
                saveScreenshot(image, name);

                const Ink ink = inkOf(image);
                ASSERT_GT(ink.opaqueCount, 20);
                EXPECT_NEAR(*ink.grey, dark ? 166 : 115, 1);
                EXPECT_LE(ink.maxGreyDeviation, 1);
                if (!hint) {
                    EXPECT_LE(ink.inkRight - ink.opaqueRight, 2);
                    EXPECT_LE(ink.opaqueLeft - ink.inkLeft, 2);
                } else if (rightToLeft) {
                    EXPECT_GT(ink.opaqueLeft - ink.inkLeft, 10);
                    EXPECT_LE(ink.inkRight - ink.opaqueRight, 2);
                } else {
                    EXPECT_GT(ink.inkRight - ink.opaqueRight, 10);
                    EXPECT_LE(ink.opaqueLeft - ink.inkLeft, 2);
                }
            }
        }
    }
}

TEST_F(QtClickThroughPanelsTest, APaletteChangeRecoloursTheDefaultGreyWithoutANewShow)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    panel->setContent(std::make_shared<GhostSuggestionView>(ghostView(false, false)));
    const foundation::Size size = panel->fittingSize();
    panel->setFrame({100, 100, size.width, size.height}, true);
    panel->orderFrontRegardless();
    EXPECT_NEAR(*inkOf(painted(*panel)).grey, 115, 1);

    QApplication::setPalette(paletteWithWindow(QColor(30, 30, 32)));
    QApplication::processEvents();
    EXPECT_NEAR(*inkOf(painted(*panel)).grey, 166, 1);
}

// The caret marker for an exact caret: a green label with white text above an opaque green bar
// as tall as the caret.
TEST_F(QtClickThroughPanelsTest, PaintsTheCaretMarker)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
    const auto view = std::make_shared<CaretDebugView>(caretMarker());
    panel->setContent(view);
    const foundation::Size size = panel->fittingSize();
    panel->setFrame({100, 100, size.width, size.height}, true);
    const QImage image = painted(*panel).convertToFormat(QImage::Format_ARGB32);
    saveScreenshot(image, "caret-marker");

    const foundation::Rect label = view->drawing(measurer, {}).shapes().front().rect;
    const QRgb bar = image.pixel(0, image.height() - 9);
    EXPECT_EQ(qAlpha(bar), 255);
    EXPECT_EQ(QColor::fromRgba(bar), QColor(52, 199, 89));
    const QRgb labelFill = image.pixel(1, static_cast<int>(label.height / 2));
    EXPECT_NEAR(qAlpha(labelFill), 217, 2) << "the label is the colour at 85 %";
    EXPECT_EQ(hueOf(labelFill), Hue::green);
    int whitest = 0;
    for (int x = 4; x < static_cast<int>(label.width) - 4; ++x) {
        for (int y = 2; y < static_cast<int>(label.height) - 2; ++y) {
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            whitest = std::max(whitest, std::min({colour.red(), colour.green(), colour.blue()}));
        }
    }
    EXPECT_GT(whitest, 220) << "white text on the label";
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0) << "nothing right of the bar";
}

// The status card on its dark translucent background: green status and pills when ready, red
// ones when failed, and never the other hue.
TEST_F(QtClickThroughPanelsTest, PaintsTheStatusCardInTheColoursOfItsStatus)
{
    const struct {
        const char* name;
        VisualContextStatus status;
        Hue hue;
        Hue absent;
    } cases[] = {
        {"status-card-ready", VisualContextStatus::ready(), Hue::green, Hue::red},
        {"status-card-failed", VisualContextStatus::failed("The window could not be captured."), Hue::red, Hue::green},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel, "ghost");
        const auto view = std::make_shared<BottomDebugStatusView>(statusCard(testCase.status));
        panel->setContent(view);
        const foundation::Size size = panel->fittingSize();
        panel->setFrame({100, 100, size.width, size.height}, true);
        const QImage image = painted(*panel).convertToFormat(QImage::Format_ARGB32);
        saveScreenshot(image, testCase.name);

        const QRgb background = image.pixel(6, image.height() - 5);
        EXPECT_NEAR(qAlpha(background), 209, 2) << "black at 82 %";
        EXPECT_LE(std::max({qRed(background), qGreen(background), qBlue(background)}), 2);
        // The header: "Visual context" and the status, the first row of text.
        const PanelDrawing drawing = view->drawing(measurer, {});
        const PanelDrawing::Text status = drawing.texts().at(1);
        const int statusLeft = static_cast<int>(status.origin.x);
        const QRect header(statusLeft, 0, image.width() - statusLeft, static_cast<int>(status.origin.y) + 3);
        EXPECT_GT(huesIn(image, header)[testCase.hue], 5);
        // Above the poll line, whose "changed" is green whatever the status.
        const PanelDrawing::Text poll = drawing.texts().at(drawing.texts().size() - 5);
        ASSERT_EQ(poll.text, "Poll 7");
        EXPECT_EQ(huesIn(image, QRect(0, 0, image.width(), static_cast<int>(poll.origin.y) - 14))[testCase.absent], 0);
        // The pills' row, below the header, shows the hue too (their dots).
        const QRect pills(0, header.bottom() + 4, image.width(), 20);
        EXPECT_GT(huesIn(image, pills)[testCase.hue], 10);
    }
}

// The badge: 20 x 20 points, a white Q on dark and a near-black one on light.
TEST_F(QtClickThroughPanelsTest, PaintsTheBadgeWithALetterThatContrastsWithTheScheme)
{
    for (bool dark : {false, true}) {
        const std::string name = dark ? "badge-dark" : "badge-light";
        SCOPED_TRACE(name);
        QApplication::setPalette(paletteWithWindow(dark ? QColor(30, 30, 32) : QColor(236, 236, 236)));
        const auto panel = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
        panel->setContent(std::make_shared<FieldEdgeIconIndicatorView>());
        const foundation::Size size = panel->fittingSize();
        ASSERT_EQ(size, (foundation::Size{20, 20}));
        panel->setFrame({100, 100, size.width, size.height}, true);
        const QImage image = painted(*panel).convertToFormat(QImage::Format_ARGB32);
        saveScreenshot(image, name);
        ASSERT_EQ(image.size(), QSize(20, 20));

        // The letter stands left of the bar: the extreme grey there is the letter's.
        int lightest = 0;
        int darkest = 255;
        for (int x = 3; x < 13; ++x) {
            for (int y = 4; y < 16; ++y) {
                const QColor colour = QColor::fromRgba(image.pixel(x, y));
                EXPECT_LE(std::abs(colour.red() - colour.blue()), 40) << "grey, not tinted, at " << x << "," << y;
                lightest = std::max(lightest, colour.lightness());
                darkest = std::min(darkest, colour.lightness());
            }
        }
        if (dark) {
            EXPECT_GT(lightest, 235);
        } else {
            EXPECT_LT(darkest, 70);
        }
        EXPECT_GT(qAlpha(image.pixel(10, 1)), 100) << "the badge fills its square";
    }
}

}  // namespace
}  // namespace quillora
