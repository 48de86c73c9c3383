#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <memory>

#include "core/SuggestionSettingsModel.h"
#include "menubar/views/MenuColors.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingWindowAppearance.h"
#include "settings/views/QuilloraAppearanceModifier.h"
#include "ui/QtWidgetsApplicationForTests.h"

namespace quillora {
namespace {

using platform::DesktopColorScheme;
using platform::WindowAppearanceName;

class QuilloraAppearanceModifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    ColorScheme schemeOf(const QWidget& window) const { return colorScheme(window.palette()); }

    platform::InMemoryUserDefaults defaults;
    SuggestionSettingsModel settings{defaults};
    platform::InMemoryDesktopAppearance appearance;
    platform::RecordingWindowAppearance windowAppearance;
    platform::WindowAppearance::Install install{windowAppearance};
    QWidget first, second;
};

TEST_F(QuilloraAppearanceModifierTest, TheThemeRecolorsEveryWindowThatCarriesTheModifier)
{
    const auto a = QuilloraAppearanceModifier::attach(first, settings, appearance);
    const auto b = QuilloraAppearanceModifier::attach(second, settings, appearance);
    EXPECT_EQ(schemeOf(first), ColorScheme::light);

    settings.appearanceTheme.set(QuilloraAppearanceTheme::dark);
    EXPECT_EQ(schemeOf(first), ColorScheme::dark);
    EXPECT_EQ(schemeOf(second), ColorScheme::dark);
    EXPECT_EQ(first.palette().color(QPalette::Window), MenuColors::palette(ColorScheme::dark).color(QPalette::Window));

    settings.appearanceTheme.set(QuilloraAppearanceTheme::system);
    EXPECT_EQ(schemeOf(first), ColorScheme::light);
    EXPECT_EQ(schemeOf(second), ColorScheme::light);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

TEST_F(QuilloraAppearanceModifierTest, WithSystemChosenTheDesktopsSchemeRecolorsTheWindows)
{
    settings.appearanceTheme.set(QuilloraAppearanceTheme::system);
    const auto a = QuilloraAppearanceModifier::attach(first, settings, appearance);
    const auto b = QuilloraAppearanceModifier::attach(second, settings, appearance);
    first.show();
    testing::settleQtEvents();

    appearance.setColorScheme(DesktopColorScheme::dark);
    EXPECT_EQ(schemeOf(first), ColorScheme::dark);
    EXPECT_EQ(schemeOf(second), ColorScheme::dark);
    EXPECT_EQ(settings.appearanceTheme.value(), QuilloraAppearanceTheme::system) << "no setting changed";

    // A window shown after the change has the right palette at once.
    second.show();
    EXPECT_EQ(schemeOf(second), ColorScheme::dark);
    first.hide();
    second.hide();
}

TEST_F(QuilloraAppearanceModifierTest, TheWindowsOwnAppearanceFollowsTheThemeOnceItIsShown)
{
    const auto modifier = QuilloraAppearanceModifier::attach(first, settings, appearance);
    settings.appearanceTheme.set(QuilloraAppearanceTheme::dark);
    EXPECT_TRUE(windowAppearance.calls().empty()) << "a window not shown has nothing to mark";
    first.show();
    const auto window = static_cast<std::uint64_t>(first.winId());
    EXPECT_EQ(windowAppearance.appearance(window), WindowAppearanceName::dark);
    settings.appearanceTheme.set(QuilloraAppearanceTheme::light);
    EXPECT_EQ(windowAppearance.appearance(window), WindowAppearanceName::light);
    settings.appearanceTheme.set(QuilloraAppearanceTheme::system);
    EXPECT_EQ(windowAppearance.appearance(window), std::nullopt);
    ASSERT_FALSE(windowAppearance.calls().empty());
    EXPECT_EQ(windowAppearance.calls().back(), std::make_pair(window, std::optional<WindowAppearanceName>()));
    first.hide();
}

TEST_F(QuilloraAppearanceModifierTest, ReleasingTheHandleStopsFollowingTheTheme)
{
    auto modifier = QuilloraAppearanceModifier::attach(first, settings, appearance);
    modifier.reset();
    settings.appearanceTheme.set(QuilloraAppearanceTheme::dark);
    appearance.setColorScheme(DesktopColorScheme::dark);
    EXPECT_EQ(schemeOf(first), ColorScheme::light);
}

// The onboarding window's form: attached once to a content widget, however often it is asked,
// over the shared desktop appearance, and gone with the content.
TEST_F(QuilloraAppearanceModifierTest, TheContentFormAttachesOnceAndFollowsTheTheme)
{
    const platform::DesktopAppearance::Install desktop{appearance};
    auto content = std::make_unique<QWidget>();
    attachQuilloraAppearance(*content, settings);
    attachQuilloraAppearance(*content, settings);
    EXPECT_EQ(content->findChildren<QObject*>(QStringLiteral("QuilloraAppearance"), Qt::FindDirectChildrenOnly).size(),
              1);
    settings.appearanceTheme.set(QuilloraAppearanceTheme::dark);
    EXPECT_EQ(schemeOf(*content), ColorScheme::dark);
    content.reset();
    settings.appearanceTheme.set(QuilloraAppearanceTheme::light);
}

}  // namespace
}  // namespace quillora
