#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "menubar/views/MenuSymbols.h"
#include "settings/views/DirectionAwareTextFields.h"
#include "settings/views/HelpIcon.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

class SettingsControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    static void enter(QWidget& widget)
    {
        QEnterEvent event(QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)), widget.mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(&widget, &event);
    }
    static void leave(QWidget& widget)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }
    static void click(QWidget& widget)
    {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&widget, &event);
        }
    }
};

TEST_F(SettingsControlsTest, TheHelpPopupShowsWhileThePointerRestsOnTheSymbol)
{
    QWidget window;
    window.resize(200, 60);
    auto* icon = new HelpIcon(QStringLiteral("Uses less power."), &window);
    icon->move(20, 20);
    window.show();
    testing::settleQtEvents();

    click(*icon);
    EXPECT_FALSE(icon->isPresented()) << "a click does nothing";
    enter(*icon);
    ASSERT_TRUE(icon->isPresented());
    EXPECT_EQ(icon->popupLabel()->text(), "Uses less power.");
    EXPECT_TRUE(icon->popup()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_GT(icon->popup()->x(), icon->mapToGlobal(QPoint(0, 0)).x()) << "on the trailing side when it fits";
    testing::checkScreenshots(*icon->popup(), "settings-help-popup");
    leave(*icon);
    EXPECT_FALSE(icon->isPresented());
}

TEST_F(SettingsControlsTest, TheHelpSymbolIsAQuestionMarkInARingAtBothRatios)
{
    HelpIcon icon(QStringLiteral("Uses less power."));
    icon.resize(icon.sizeHint());
    icon.setPalette(testing::schemePalette(false));
    // The glyph is the font's own: no missing-glyph box or replacement character.
    EXPECT_TRUE(QFontMetricsF(icon.font()).inFontUcs4(U'?'));
    const QImage doubled = testing::checkScreenshots(icon, "settings-help-symbol").second;
    const QColor window = icon.palette().color(QPalette::Window);
    const auto inked = [&](QPointF point) {
        const QColor pixel = doubled.pixelColor(point.toPoint());
        return std::abs(pixel.red() - window.red()) + std::abs(pixel.green() - window.green()) +
                   std::abs(pixel.blue() - window.blue()) >
               60;
    };
    // The ring: ink all around at its radius, also on the diagonals, where a diamond has none;
    // inside it, away from the mark, the background.
    const QPointF centre(doubled.width() / 2.0, doubled.height() / 2.0);
    const double radius = (HelpIcon::symbolSize - 1.1) * 2 / 2;
    for (int step = 0; step < 8; ++step) {
        const double angle = step * M_PI / 4;
        const QPointF offset(std::cos(angle), std::sin(angle));
        EXPECT_TRUE(inked(centre + offset * radius) || inked(centre + offset * (radius - 1)) ||
                    inked(centre + offset * (radius + 1)))
            << step;
        if (step % 2 == 1) {
            EXPECT_FALSE(inked(centre + offset * radius * 0.72)) << step;
        }
    }
    // The mark in the middle.
    int middle = 0;
    for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
            middle += inked(centre + QPointF(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(middle, 3);
}

TEST_F(SettingsControlsTest, ALongHelpTextWrapsWithin300PointsAndGrowsInHeight)
{
    const QString text = QString("Ultra Light Mode trims the context. ").repeated(17).left(600);
    ASSERT_EQ(text.size(), 600);
    HelpIcon icon(text);
    icon.show();
    enter(icon);
    ASSERT_TRUE(icon.isPresented());
    EXPECT_LE(icon.popup()->width(), HelpIcon::maximumTextWidth + 2 * HelpIcon::padding);
    EXPECT_EQ(icon.popupLabel()->text(), text) << "nothing is elided";
    EXPECT_GT(icon.popup()->height(), 4 * icon.popupLabel()->fontMetrics().height());
    EXPECT_GE(icon.popupLabel()->height(), icon.popupLabel()->heightForWidth(icon.popupLabel()->width()));
    leave(icon);
}

TEST_F(SettingsControlsTest, DirectionAwareFieldsSwitchWhileTheUserTypes)
{
    struct Case {
        const char* text;
        Qt::LayoutDirection direction;
    };
    QLineEdit line;
    QPlainTextEdit block;
    applyDirectionAwareTextLayout(line);
    applyDirectionAwareTextLayout(block);
    for (const Case c : {Case{"  \u05e9\u05dc\u05d5\u05dd", Qt::RightToLeft}, Case{"Hello", Qt::LeftToRight},
                         Case{"42", Qt::LeftToRight}, Case{"   ", Qt::LeftToRight}, Case{"", Qt::LeftToRight}}) {
        SCOPED_TRACE(c.text);
        line.setText(QString::fromUtf8(c.text));
        block.setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(line.layoutDirection(), c.direction);
        EXPECT_EQ(line.alignment() & Qt::AlignHorizontal_Mask,
                  c.direction == Qt::RightToLeft ? Qt::AlignTrailing : Qt::AlignLeading);
        EXPECT_EQ(block.layoutDirection(), c.direction);
        EXPECT_EQ(block.document()->defaultTextOption().textDirection(), c.direction);
    }
}

}  // namespace
}  // namespace quillora

namespace quillora {
namespace {

// Every symbol the settings window names is in the kit's table, so it draws an icon of the
// theme (the kit's own test renders each entry at both ratios) and never a stand-in dot.
TEST(SettingsWindowSymbols, EverySymbolNameIsInTheKitsTable)
{
    for (const char* symbol : {"app",
                               "arrow.clockwise",
                               "arrow.counterclockwise",
                               "chart.bar",
                               "checkmark.circle.fill",
                               "clock",
                               "cpu",
                               "doc.on.doc",
                               "envelope",
                               "envelope.badge",
                               "exclamationmark.triangle",
                               "exclamationmark.triangle.fill",
                               "folder.badge.plus",
                               "gearshape",
                               "hourglass",
                               "keyboard",
                               "lock",
                               "paintpalette",
                               "pencil",
                               "pencil.and.outline",
                               "person.text.rectangle",
                               "plus.circle",
                               "questionmark.circle",
                               "scope",
                               "slider.horizontal.3",
                               "sparkle.magnifyingglass",
                               "square.and.arrow.down",
                               "square.grid.2x2",
                               "star.fill",
                               "text.book.closed",
                               "text.cursor",
                               "waveform.path.ecg",
                               "xmark.circle.fill"}) {
        EXPECT_NE(MenuSymbols::find(symbol), nullptr) << symbol;
    }
}

}  // namespace
}  // namespace quillora
