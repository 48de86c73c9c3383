#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>

#include "menubar/PermissionPresentation.h"
#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuAssetImages.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "menubar/views/SwitchToggle.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace {

class MenuViewKitTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtWidgetsApplication(); }
};

QImage symbolOnWhite(std::string_view symbol, double ratio)
{
    QImage image = MenuSymbols::image(symbol, 16, QColor(200, 30, 30), ratio);
    QImage composed(image.size(), QImage::Format_ARGB32);
    composed.setDevicePixelRatio(image.devicePixelRatio());
    composed.fill(Qt::white);
    QPainter(&composed).drawImage(0, 0, image);
    return composed;
}

TEST_F(MenuViewKitTest, EverySymbolOfTheTableIsAThemeIconThatRendersAtBothRatios)
{
    std::vector<std::string_view> symbols;
    for (const SymbolEntry& entry : MenuSymbols::table()) {
        SCOPED_TRACE(std::string(entry.symbol));
        symbols.push_back(entry.symbol);
        (void)MenuSymbols::image(entry.symbol, 16, Qt::black, 1);  // sets the fallback theme
        EXPECT_FALSE(QIcon::fromTheme(QString::fromUtf8(entry.iconName.data(), entry.iconName.size())).isNull())
            << entry.iconName << " is missing from the installed icon theme";
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = symbolOnWhite(entry.symbol, ratio);
            EXPECT_EQ(image.size(), QSize(16, 16) * ratio);
            EXPECT_TRUE(isNotBlank(image)) << "at " << ratio;
        }
    }
    // The symbols the shared tables name are in the symbol table.
    for (const MenuBarStatusKind kind : allMenuBarStatusKinds) {
        EXPECT_NE(MenuSymbols::find(symbolName(kind)), nullptr) << symbolName(kind);
    }
    for (const QuilloraPermissionKind kind : allCases<QuilloraPermissionKind>) {
        EXPECT_NE(MenuSymbols::find(permissionPresentation(kind).symbol), nullptr)
            << permissionPresentation(kind).symbol;
    }
}

TEST_F(MenuViewKitTest, AnUnknownSymbolDrawsItsPlaceholder)
{
    const QImage unknown = symbolOnWhite("no.such.symbol", 2);
    QImage placeholder(QSize(32, 32), QImage::Format_ARGB32);
    placeholder.setDevicePixelRatio(2);
    placeholder.fill(Qt::white);
    {
        QPainter painter(&placeholder);
        MenuSymbols::paintShape(painter, QRectF(0, 0, 16, 16), SymbolShape::dot, QColor(200, 30, 30));
    }
    EXPECT_TRUE(isNotBlank(unknown));
    EXPECT_EQ(unknown.convertToFormat(QImage::Format_ARGB32), placeholder);
}

TEST_F(MenuViewKitTest, TheAssetImagesLoadFromTheResource)
{
    for (const char* name : {"WelcomeAppIcon", "apple_intelligence"}) {
        const QImage image = menuAssetImage(name);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(isNotBlank(image)) << name;
    }
    EXPECT_TRUE(menuAssetImage("AppIcon").isNull());
}

TEST_F(MenuViewKitTest, ColoursFollowThePalettesScheme)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::Highlight, QColor(10, 100, 220));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));

    EXPECT_EQ(MenuColors::color(MenuColor::accent, light), QColor(10, 100, 220));
    EXPECT_EQ(MenuColors::color(MenuColor::windowBackground, dark), QColor(40, 40, 40));
    EXPECT_NE(MenuColors::color(MenuColor::green, light), MenuColors::color(MenuColor::green, dark));
    EXPECT_DOUBLE_EQ(MenuColors::opacity(light, 0.22, 0.08), 0.22);
    EXPECT_DOUBLE_EQ(MenuColors::opacity(dark, 0.22, 0.08), 0.08);
    EXPECT_NEAR(MenuColors::color(MenuColor::accent, light, 0.12).alphaF(), 0.12, 0.005);

    // Evenly spaced stops from the top-leading to the bottom-trailing corner.
    const QLinearGradient gradient =
        MenuPainters::diagonalGradient(QRectF(0, 0, 100, 50), {Qt::white, Qt::red, Qt::black});
    EXPECT_EQ(gradient.start(), QPointF(0, 0));
    EXPECT_EQ(gradient.finalStop(), QPointF(100, 50));
    ASSERT_EQ(gradient.stops().size(), 3);
    EXPECT_DOUBLE_EQ(gradient.stops()[1].first, 0.5);
}

TEST_F(MenuViewKitTest, TheSwitchIsACheckableCheckBoxThatToggles)
{
    SwitchToggle toggle;
    toggle.setText("Low Power");
    toggle.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Low Power");

    int toggled = 0;
    QObject::connect(&toggle, &QCheckBox::toggled, [&toggled] { ++toggled; });
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled, 2);

    for (const bool on : {false, true}) {
        toggle.setChecked(on);
        checkScreenshots(toggle, on ? "switch-on" : "switch-off");
    }
}

TEST_F(MenuViewKitTest, TheLineLimitedLabelWrapsAndEllipsizesItsLastLine)
{
    const QString text =
        "Type naturally in your mail client, browser, editor, chat app, or any text field. Suggestions appear inline.";
    struct Case {
        int maximumLines;
        int width;
    };
    for (const Case c : {Case{1, 120}, Case{2, 120}, Case{3, 120}, Case{3, 2000}}) {
        SCOPED_TRACE(std::to_string(c.maximumLines) + " lines at " + std::to_string(c.width));
        LineLimitedLabel label(text, c.maximumLines);
        const QStringList lines = label.shownLines(c.width);
        const QFontMetricsF metrics(label.font());
        const bool fits = metrics.horizontalAdvance(text) <= c.width;
        EXPECT_EQ(lines.size(), fits ? 1 : c.maximumLines);
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.width + 0.5) << line.toStdString();
        }
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), !fits);
        EXPECT_EQ(label.heightForWidth(c.width), static_cast<int>(std::ceil(lines.size() * metrics.lineSpacing())));
    }
    LineLimitedLabel shown(text, 2);
    shown.resize(160, shown.heightForWidth(160));
    checkScreenshots(shown, "line-limited-label");
}

}  // namespace
}  // namespace quillora::testing
