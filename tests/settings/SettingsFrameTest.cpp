#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/SettingsTab.h"
#include "platform/ApplicationBundle.h"
#include "settings/frame/AppVersion.h"
#include "settings/frame/DirectionAwareTextLayout.h"
#include "settings/frame/SettingsSectionMap.h"
#include "settings/frame/SettingsViewState.h"
#include "settings/frame/SettingsWindowDecoration.h"

namespace quillora {
namespace {

TEST(SettingsTabTexts, EveryTabHasItsSymbolTitleAndSubtitleInSidebarOrder)
{
    struct Row {
        std::string_view systemImage, title, subtitle;
    };
    const std::vector<Row> expected{
        {"gearshape", "General", "Launch guide, updates, and global status"},
        {"text.cursor", "Completion", "Autocomplete behavior, assists, and accept shortcuts"},
        {"person.text.rectangle", "Personalization", "Length, language, profile, dictionary, and local memory"},
        {"square.grid.2x2", "Apps", "Compatibility, disabled apps, and custom app profiles"},
        {"cpu", "Models", "Engine, local models, provider keys, and model IDs"},
        {"paintpalette", "Appearance", "Theme, menu style, overlay hint, and ghost text"},
        {"chart.bar", "Statistics", "aggregate local words accepted, keystrokes saved, and per-app usage"},
        {"waveform.path.ecg", "Diagnostics", "Permissions, runtime, compatibility, timing, and support reports"},
    };
    ASSERT_EQ(allCases<SettingsTab>.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SettingsTab tab = allCases<SettingsTab>[i];
        EXPECT_EQ(systemImage(tab), expected[i].systemImage) << i;
        EXPECT_EQ(title(tab), expected[i].title) << i;
        EXPECT_EQ(subtitle(tab), expected[i].subtitle) << i;
    }
}

TEST(SettingsSectionMap, EachTabShowsExactlyItsHeadersInOrder)
{
    const std::vector<std::pair<SettingsTab, std::vector<std::string_view>>> cases{
        {SettingsTab::general, {"General", "Updates", "Uninstall"}},
        {SettingsTab::completion, {"Autocomplete", "Accept Suggestions Shortcuts"}},
        {SettingsTab::personalization, {"Personalization", "Profile", "Dictionary & Memory"}},
        {SettingsTab::apps, {"Disabled Apps", "App Profiles"}},
        {SettingsTab::models, {"Engine", "Local Models", "Cloud API Keys"}},
        {SettingsTab::appearance, {"Theme", "Tray Menu", "Overlay"}},
        {SettingsTab::statistics, {"Statistics"}},
        {SettingsTab::diagnostics, {"Diagnostics & Support"}},
    };
    for (const auto& [tab, headers] : cases) {
        const auto shown = settingsSectionHeaders(tab);
        EXPECT_EQ(std::vector<std::string_view>(shown.begin(), shown.end()), headers) << toRawValue(tab);
    }
}

TEST(SettingsViewState, ANewWindowStartsAtGeneralWithTheDefaultModelIdentifiersAndNothingOpen)
{
    const SettingsViewState state;
    EXPECT_EQ(state.selectedSettingsTab, SettingsTab::general);
    EXPECT_EQ(state.openAIModelID, "gpt-4.1-mini");
    EXPECT_EQ(state.anthropicModelID, "claude-3-5-haiku-20241022");
    EXPECT_EQ(state.grokModelID, "grok-4.3");
    EXPECT_TRUE(state.profileAutocompleteEnabled);
    EXPECT_FALSE(state.isShowingChangelog);
    EXPECT_FALSE(state.isImportingLocalModel);
    EXPECT_FALSE(state.recordingShortcutType.has_value());
    EXPECT_TRUE(state.testingCloudProviders.empty());
}

TEST(AppVersionDisplayString, CombinesShortVersionAndBuildWithFallbacks)
{
    using platform::BundleInfoValue;
    struct Case {
        std::map<std::string, BundleInfoValue, std::less<>> info;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "27"}}, "1.4 (27)"},
        {{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "1.4"}}, "1.4"},
        {{{"CFBundleShortVersionString", "1.4"}}, "1.4"},
        {{{"CFBundleVersion", "27"}}, "27"},
        {{}, "Unknown"},
        // An entry that is not text counts as missing.
        {{{"CFBundleVersion", std::int64_t{27}}}, "Unknown"},
        {{{"CFBundleShortVersionString", 1.4}, {"CFBundleVersion", "27"}}, "27"},
        // An empty text counts as present.
        {{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", "27"}}, " (27)"},
    };
    for (const auto& c : cases) {
        platform::ApplicationBundle bundle;
        bundle.infoDictionary = c.info;
        EXPECT_EQ(appVersionDisplayString(bundle), c.expected) << c.expected;
    }
}

TEST(DirectionAwareTextLayout, FollowsTheFirstCharacterThatIsNotBlank)
{
    const DirectionAwareTextLayout rightToLeft{TextLayoutDirection::rightToLeft, TextFieldAlignment::trailing};
    const DirectionAwareTextLayout leftToRight{TextLayoutDirection::leftToRight, TextFieldAlignment::leading};
    const std::vector<std::pair<std::string, DirectionAwareTextLayout>> cases{
        {"  \u05E9\u05DC\u05D5\u05DD", rightToLeft},
        {"\n\u0645\u0631\u062D\u0628\u0627 hello", rightToLeft},
        {"hello \u05E9\u05DC\u05D5\u05DD", leftToRight},
        {"2024", leftToRight},
        {"   ", leftToRight},
        {"", leftToRight},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(directionAwareTextLayout(text), expected) << text;
    }
}

TEST(SettingsWindowDecoration, OpacitiesFollowTheEffectiveSchemeAndReduceTransparencyDropsTheMaterial)
{
    struct Case {
        QuilloraAppearanceTheme theme;
        ColorScheme system;
        bool reduceTransparency;
        std::array<double, 3> background;
        std::array<double, 2> border;
    };
    const std::vector<Case> cases{
        {QuilloraAppearanceTheme::dark, ColorScheme::light, false, {0.08, 0.05, 0.08}, {0.2, 0.12}},
        {QuilloraAppearanceTheme::light, ColorScheme::dark, false, {0.22, 0.03, 0.01}, {0.45, 0.2}},
        {QuilloraAppearanceTheme::system, ColorScheme::dark, false, {0.08, 0.05, 0.08}, {0.2, 0.12}},
        {QuilloraAppearanceTheme::system, ColorScheme::light, true, {0.22, 0.03, 0.01}, {0.45, 0.2}},
    };
    for (const auto& c : cases) {
        const auto decoration = settingsWindowDecoration(effectiveColorScheme(c.theme, c.system), c.reduceTransparency);
        const std::string label = std::string(toRawValue(c.theme)) + (c.reduceTransparency ? " reduced" : "");
        EXPECT_EQ(decoration.background, (MenuGradient{{MenuNamedColor::white, c.background[0]},
                                                       {MenuNamedColor::accent, c.background[1]},
                                                       {MenuNamedColor::black, c.background[2]}}))
            << label;
        EXPECT_EQ(decoration.border,
                  (MenuGradient{{MenuNamedColor::white, c.border[0]}, {MenuNamedColor::separator, c.border[1]}}))
            << label;
        EXPECT_EQ(decoration.opaqueBase, c.reduceTransparency) << label;
        EXPECT_EQ(decoration.translucentLayerOpacity, c.reduceTransparency ? std::nullopt : std::optional(0.12))
            << label;
    }
}

}  // namespace
}  // namespace quillora
