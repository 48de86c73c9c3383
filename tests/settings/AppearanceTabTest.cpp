#include <gtest/gtest.h>

#include <vector>

#include "core/SuggestionSettingsModel.h"
#include "platform/sim/RecordingWindowAppearance.h"
#include "settings/frame/QuilloraWindowAppearanceConfigurator.h"
#include "settings/tabs/AppearanceTab.h"
#include "support/RecordingUserDefaults.h"

namespace quillora {
namespace {

using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

// The tab's models against a real settings store over a recording domain whose load writes are
// forgotten.
class AppearanceTabModel : public ::testing::Test {
protected:
    AppearanceTabModel() : settings_(defaults_) { defaults_.clearWrites(); }

    RecordingUserDefaults defaults_;
    SuggestionSettingsModel settings_;
};

TEST(CurrentMenuStyleSummary, NamesAndDescribesEachMode)
{
    EXPECT_EQ(currentMenuStyleSummary(MenuBarDisplayMode::minimal),
              (MenuStyleSummary{"Compact", "Icon-first, with only status, power, current app, and Settings."}));
    EXPECT_EQ(currentMenuStyleSummary(MenuBarDisplayMode::detailed),
              (MenuStyleSummary{"Detailed", "Full control center with every runtime and context switch visible."}));
}

TEST_F(AppearanceTabModel, ChoosingCompactShowsItsSummaryAndStoresMinimal)
{
    settings_.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    defaults_.clearWrites();

    settings_.setMenuBarDisplayMode(AppearanceTab::menuStyleOptions[0].value);

    const auto shown = appearanceTabPresentation(settings_);
    EXPECT_EQ(shown.menuStyle, MenuBarDisplayMode::minimal);
    EXPECT_EQ(shown.currentStyle.name, "Compact");
    EXPECT_EQ(shown.currentStyle.description, "Icon-first, with only status, power, current app, and Settings.");
    EXPECT_EQ(defaults_.writes(), (std::vector<Write>{{"quilloraMenuBarDisplayMode", "minimal"}}));
}

TEST_F(AppearanceTabModel, ShowIndicatorStoresTheModeAndTheOlderKeyAndIgnoresAnUnchangedValue)
{
    struct Case {
        bool shown;
        const char* mode;
    };
    for (const Case c : {Case{false, "hidden"}, Case{true, "fieldEdgeIcon"}}) {
        defaults_.clearWrites();
        setShowIndicator(settings_, c.shown);
        EXPECT_EQ(appearanceTabPresentation(settings_).showIndicator, c.shown);
        EXPECT_EQ(defaults_.writes(), (std::vector<Write>{{"quilloraSelectedIndicatorMode", c.mode},
                                                          {"quilloraShowCaretIndicator", c.shown}}))
            << c.mode;

        defaults_.clearWrites();
        setShowIndicator(settings_, c.shown);
        EXPECT_TRUE(defaults_.writes().empty()) << c.mode;
    }
}

TEST_F(AppearanceTabModel, ChoosingTheSelectedOptionWritesNothing)
{
    const auto shown = appearanceTabPresentation(settings_);
    settings_.setAppearanceTheme(shown.theme);
    settings_.setMenuBarDisplayMode(shown.menuStyle);
    settings_.setShowSuggestionHint(shown.showAcceptHint);
    setShowIndicator(settings_, shown.showIndicator);
    EXPECT_TRUE(defaults_.writes().empty());
}

TEST(QuilloraWindowAppearanceConfigurator, SetsTheWindowsOwnAppearanceAndNothingWithoutAWindow)
{
    using platform::WindowAppearanceName;
    platform::RecordingWindowAppearance appearance;
    platform::WindowAppearance::Install install(appearance);

    QuilloraWindowAppearanceConfigurator{QuilloraAppearanceTheme::dark}.apply(std::nullopt);
    EXPECT_TRUE(appearance.calls().empty());

    QuilloraWindowAppearanceConfigurator{QuilloraAppearanceTheme::dark}.apply(7);
    EXPECT_EQ(appearance.appearance(7), WindowAppearanceName::dark);
    QuilloraWindowAppearanceConfigurator{QuilloraAppearanceTheme::light}.apply(7);
    EXPECT_EQ(appearance.appearance(7), WindowAppearanceName::light);
    QuilloraWindowAppearanceConfigurator{QuilloraAppearanceTheme::system}.apply(7);
    EXPECT_EQ(appearance.appearance(7), std::nullopt);
    EXPECT_EQ(appearance.calls().size(), 3u);
}

}  // namespace
}  // namespace quillora
