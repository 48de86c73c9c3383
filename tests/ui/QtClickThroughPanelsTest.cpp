#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "overlay/GhostSuggestionView.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/linux/QtTextMeasurer.h"

namespace quillora {
namespace {

using platform::ClickThroughPanels;

// Widgets need a QApplication, created once for the run on the offscreen platform.
void ensureQtApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "quillora-ui-tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Delivers the window system's queued events and those they post in turn.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        QApplication::processEvents();
    }
}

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

// Kept as artefacts of the run, to look at when a check fails.
void saveArtefact(const QImage& image, const std::string& name)
{
    QDir().mkpath(QStringLiteral(QUILLORA_UI_ARTIFACTS));
    image.save(QStringLiteral(QUILLORA_UI_ARTIFACTS) + "/" + QString::fromStdString(name) + ".png");
}

class QtClickThroughPanelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtApplication(); }
    void SetUp() override { QApplication::setPalette(paletteWithWindow(QColor(236, 236, 236))); }

    QImage painted(platform::ClickThroughPanel& panel) { return QtClickThroughPanels::widget(panel)->grab().toImage(); }

    platform::QtTextMeasurer measurer;
    QtClickThroughPanels panels{measurer};
};

TEST_F(QtClickThroughPanelsTest, PanelsAreClickThroughToolWindowsThatNeverTakeTheFocus)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel);
    const QWidget* widget = QtClickThroughPanels::widget(*panel);
    ASSERT_NE(widget, nullptr);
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

    const auto ghost = panels.makePanel(ClickThroughPanels::ghostPanelLevel);
    const auto indicator = panels.makePanel(ClickThroughPanels::indicatorPanelLevel);
    ghost->setContent(std::make_shared<GhostSuggestionView>(ghostView(false, true)));
    for (platform::ClickThroughPanel* panel : {ghost.get(), indicator.get()}) {
        panel->setFrame({10, 20, 100, 30}, true);
        panel->orderFrontRegardless();
        settle();
        EXPECT_TRUE(panel->isVisible());
        panel->setFrame({40, 60, 100, 30}, true);
        settle();
        EXPECT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());
    }
    ghost->orderOut();
    indicator->orderOut();
    settle();
    EXPECT_FALSE(ghost->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), ordinary.windowHandle());
}

TEST_F(QtClickThroughPanelsTest, FramesGrowUpwardsFromTheBottomOfThePrimaryScreen)
{
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel);
    EXPECT_EQ(QtClickThroughPanels::widget(*panel)->geometry(), QRect(0, height - 10, 10, 10));

    panel->setFrame({10, 20, 100, 30}, false);
    EXPECT_EQ(QtClickThroughPanels::widget(*panel)->geometry(), QRect(10, height - 50, 100, 30));
    EXPECT_EQ(panel->frame(), (foundation::Rect{10, 20, 100, 30}));
}

TEST_F(QtClickThroughPanelsTest, TheWidgetTakesTheIdealSizeOfItsContent)
{
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel);
    const auto view = std::make_shared<GhostSuggestionView>(ghostView(false, true));
    panel->setContent(view);
    const foundation::Size ideal = view->idealSize(measurer);
    EXPECT_EQ(panel->fittingSize(), ideal);
    panel->setFrame({0, 0, ideal.width, ideal.height}, true);
    EXPECT_EQ(QtClickThroughPanels::widget(*panel)->size(),
              QSize(static_cast<int>(std::ceil(ideal.width)), static_cast<int>(std::ceil(ideal.height))));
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
                const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel);
                panel->setContent(std::make_shared<GhostSuggestionView>(ghostView(rightToLeft, hint)));
                const foundation::Size size = panel->fittingSize();
                panel->setFrame({100, 100, size.width, size.height}, true);
                const QImage image = painted(*panel);
                saveArtefact(image, name);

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
    const auto panel = panels.makePanel(ClickThroughPanels::ghostPanelLevel);
    panel->setContent(std::make_shared<GhostSuggestionView>(ghostView(false, false)));
    const foundation::Size size = panel->fittingSize();
    panel->setFrame({100, 100, size.width, size.height}, true);
    panel->orderFrontRegardless();
    EXPECT_NEAR(*inkOf(painted(*panel)).grey, 115, 1);

    QApplication::setPalette(paletteWithWindow(QColor(30, 30, 32)));
    QApplication::processEvents();
    EXPECT_NEAR(*inkOf(painted(*panel)).grey, 166, 1);
}

}  // namespace
}  // namespace quillora
