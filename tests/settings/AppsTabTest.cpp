#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SuggestionSettingsModel.h"
#include "focus/CalendarAccessibilityCaptureGuard.h"
#include "focus/FocusTrackingModel.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "settings/tabs/AppsTab.h"
#include "support/RecordingUserDefaults.h"
#include "support/SimulatedDesktopFixture.h"

namespace quillora {
namespace {

using Line = ApplicationProfileDetailLine;
using Style = ApplicationProfileDetailLine::Style;

ApplicationProfileRule profile(std::string identifier, std::string name)
{
    ApplicationProfileRule rule;
    rule.bundleIdentifier = std::move(identifier);
    rule.displayName = std::move(name);
    return rule;
}

class AppsTabTest : public ::testing::Test {
protected:
    std::size_t profileWrites() const
    {
        std::size_t count = 0;
        for (const auto& write : defaults.writes()) {
            count += write.key == "quilloraApplicationProfiles" ? 1 : 0;
        }
        return count;
    }

    testing::SimulatedDesktopFixture fixture;
    testing::RecordingUserDefaults defaults;
    SuggestionSettingsModel settings{defaults};
    SettingsViewState state;
};

TEST_F(AppsTabTest, DisabledAppsListRemovesRowsAndShowsItsTextWhenEmpty)
{
    const std::string emptyText(AppsTab::noDisabledAppsText);
    EXPECT_EQ(disabledAppsSection(settings), (DisabledAppsSection{emptyText, {}}));
    settings.addDisabledApplication("com.apple.Notes", "Notes");
    settings.addDisabledApplication("com.apple.mail", "Mail");
    const auto section = disabledAppsSection(settings);
    EXPECT_EQ(section.emptyText, std::nullopt);
    ASSERT_EQ(section.rows.size(), 2u);
    EXPECT_EQ(section.rows[0], (DisabledApplicationRow{"com.apple.mail", "Mail", "Remove Mail from disabled apps"}));

    for (const auto& row : section.rows) {
        settings.removeDisabledApplication(row.bundleIdentifier);
    }
    EXPECT_EQ(disabledAppsSection(settings), (DisabledAppsSection{emptyText, {}}));
    EXPECT_EQ(emptyText, "No apps are disabled. Apps you turn off from the tray menu will appear here.");
}

TEST_F(AppsTabTest, CurrentApplicationFollowsTheFocusModelButNeverThisProgram)
{
    CalendarAccessibilityCaptureGuard guard{fixture.eventTaps, fixture.workspace, fixture.accessibility};
    platform::InMemoryUserDefaults focusDefaults;
    const std::optional<std::string> ownIdentifier = "com.apple.iCal";
    const auto focus = FocusTrackingModel::create(
        FocusTracker::Desktop{
            .services = {fixture.accessibility, fixture.screens, fixture.measurer},
            .workspace = fixture.workspace,
            .permissionProvider = [] { return true; },
            .ignoredBundleIdentifier = ownIdentifier,
            .isOnBatteryProvider = [] { return false; },
            .calendarGuard = &guard,
            .isBrowserShellBacked = [](const platform::RunningApplication&) { return false; },
        },
        focusDefaults);
    focus->start();
    const auto current = [&] {
        return applicationProfilesSection(state, settings, focus->snapshot(), ownIdentifier).currentApplication;
    };
    EXPECT_EQ(current(), (std::pair<std::string, std::string>{"TextEdit", "com.apple.TextEdit"}));

    fixture.desktop.activate(fixture.standard.calendar.process);
    fixture.executor.runUntilIdle();
    focus->refreshSnapshot();
    EXPECT_EQ(current(), std::nullopt);

    fixture.desktop.activate(fixture.standard.safari.process);
    fixture.executor.runUntilIdle();
    focus->refreshSnapshot();
    EXPECT_EQ(current(), (std::pair<std::string, std::string>{"Safari", "com.apple.Safari"}));
    focus->stop();

    EXPECT_EQ(currentProfileApplication(FocusSnapshot{}, ownIdentifier), std::nullopt);
    EXPECT_EQ(AppsTab::noCurrentApplicationText,
              "Focus a text field in another app, then return here to create a profile for it.");
}

TEST_F(AppsTabTest, UseCurrentAppLoadsAStoredProfileOrStartsANewOne)
{
    auto stored = profile("com.apple.Safari", "My Safari");
    stored.isAutocompleteEnabled = false;
    stored.emojiSuggestionsEnabledOverride = false;
    settings.applicationProfiles.set({stored});

    useCurrentApplication(state, settings, "Safari", "com.apple.Safari");
    EXPECT_EQ(state.profileDisplayName, "My Safari");
    EXPECT_FALSE(state.profileAutocompleteEnabled);
    EXPECT_EQ(state.profileEmojiOverride, ProfileInlineAssistOverride::disabled);

    state.profileInstructions = "typed";
    state.profileContextModeOverride = SuggestionContextMode::chatMessage;
    state.profileWordCountOverride = ProfileWordCountOverride::twelveToTwenty;
    useCurrentApplication(state, settings, "Mail", "com.apple.mail");
    SettingsViewState expected;
    expected.profileBundleIdentifier = "com.apple.mail";
    expected.profileDisplayName = "Mail";
    EXPECT_EQ(state, expected);
}

TEST_F(AppsTabTest, EditorPickersOfferTheirOptionsInOrder)
{
    std::vector<std::string> lengths;
    for (const auto value : {ProfileWordCountOverride::inherit, ProfileWordCountOverride::threeToSeven,
                             ProfileWordCountOverride::sevenToTwelve, ProfileWordCountOverride::twelveToTwenty}) {
        lengths.emplace_back(wordCountOverrideLabel(value));
    }
    EXPECT_EQ(lengths, (std::vector<std::string>{"Use global length", "Short", "Medium", "Long"}));
    std::vector<std::string> assists;
    for (const auto value : {ProfileInlineAssistOverride::inherit, ProfileInlineAssistOverride::enabled,
                             ProfileInlineAssistOverride::disabled}) {
        assists.emplace_back(autocorrectOverrideLabel(value));
        assists.emplace_back(emojiOverrideLabel(value));
    }
    EXPECT_EQ(assists,
              (std::vector<std::string>{"Use global autocorrect", "Use global emoji shortcuts", "Always enable",
                                        "Always enable", "Disable in this app", "Disable in this app"}));
    const auto contexts = contextOverrideOptions();
    ASSERT_EQ(contexts.size(), 13u);
    EXPECT_EQ(contexts[0],
              (std::pair<std::optional<SuggestionContextMode>, std::string>{std::nullopt, "Use automatic mode"}));
    EXPECT_EQ(contexts[1].first, SuggestionContextMode::generalWriting);
    EXPECT_EQ(contexts[12].first, SuggestionContextMode::multilingualCodeSwitching);
    EXPECT_EQ(contexts[7].second, displayName(SuggestionContextMode::codeCommentDocstring));

    for (const auto* identifier : {"", "  ", "\n\t"}) {
        state.profileBundleIdentifier = identifier;
        EXPECT_FALSE(applicationProfilesSection(state, settings, {}, std::nullopt).isSaveEnabled);
        saveApplicationProfile(state, settings);
    }
    EXPECT_TRUE(settings.applicationProfiles.value().empty());
    state.profileBundleIdentifier = " com.x";
    EXPECT_TRUE(applicationProfilesSection(state, settings, {}, std::nullopt).isSaveEnabled);
}

TEST_F(AppsTabTest, SavingStoresTheEditorsProfile)
{
    settings.applicationProfiles.set({profile("com.x", "Old X")});
    defaults.clearWrites();
    struct Case {
        std::string name;
        std::string identifier;
        std::string displayName;
        std::string instructions;
        std::vector<ApplicationProfileRule> expected;
    };
    const std::string long700(700, 'a');
    auto truncated = profile("com.x", "X");
    truncated.customInstructions = std::string(597, 'a') + "...";
    const std::vector<Case> cases{
        {"trimmed, replacing", "  com.x  ", "X", "", {profile("com.x", "X")}},
        {"blank name", "com.x", " \n", "", {profile("com.x", "com.x")}},
        {"long instructions", "com.x", "X", long700, {truncated}},
        {"new identifier", "com.y", "Y", "", {truncated, profile("com.y", "Y")}},
    };
    std::size_t writes = 0;
    for (const auto& c : cases) {
        state.profileBundleIdentifier = c.identifier;
        state.profileDisplayName = c.displayName;
        state.profileInstructions = c.instructions;
        const SettingsViewState before = state;
        saveApplicationProfile(state, settings);
        EXPECT_EQ(settings.applicationProfiles.value(), c.expected) << c.name;
        EXPECT_EQ(state, before) << c.name;
        EXPECT_EQ(profileWrites(), ++writes) << c.name;
    }

    std::size_t publications = 0;
    auto subscription = settings.applicationProfiles.publisher().dropFirst().sink([&](const auto&) { ++publications; });
    saveApplicationProfile(state, settings);
    EXPECT_EQ(publications, 0u);
    EXPECT_EQ(profileWrites(), writes);
}

TEST_F(AppsTabTest, ProfileRowsShowTheirOverrides)
{
    struct Case {
        std::string name;
        ApplicationProfileRule rule;
        std::vector<Line> extraLines;
    };
    auto shortLength = profile("com.x", "X");
    shortLength.wordCountPresetOverride = SuggestionWordCountPreset::threeToSeven;
    auto mode = profile("com.x", "X");
    mode.contextModeOverride = SuggestionContextMode::codeCommentDocstring;
    auto emojiOff = profile("com.x", "X");
    emojiOff.emojiSuggestionsEnabledOverride = false;
    auto both = emojiOff;
    both.autocorrectEnabledOverride = true;
    auto instructions = profile("com.x", "X");
    instructions.customInstructions = "Be brief.";
    const std::vector<Case> cases{
        {"plain", profile("com.x", "X"), {}},
        {"length", shortLength, {{"Length: Short", Style::caption}}},
        {"mode", mode, {{"Mode: Code comment", Style::caption}}},
        {"emoji", emojiOff, {{"Emoji off", Style::caption}}},
        {"both assists", both, {{"Autocorrect on \u00B7 Emoji off", Style::caption}}},
        {"instructions", instructions, {{"Be brief.", Style::instructions}}},
    };
    for (const auto& c : cases) {
        std::vector<Line> expected{{"X", Style::name}, {"com.x", Style::identifier}};
        expected.insert(expected.end(), c.extraLines.begin(), c.extraLines.end());
        EXPECT_EQ(applicationProfileDetails(c.rule), expected) << c.name;
    }
    const auto row = applicationProfileRow(profile("com.x", "X"));
    EXPECT_EQ(row.editTooltip, "Edit X");
    EXPECT_EQ(row.deleteTooltip, "Delete X profile");
    EXPECT_EQ(AppsTab::rowInstructionsLineLimit, 2);
}

TEST_F(AppsTabTest, RowActionsChangeTheStoreAndNotTheEditor)
{
    settings.applicationProfiles.set({profile("com.x", "X")});
    EXPECT_EQ(applicationProfilesSection(state, settings, {}, std::nullopt).emptyText, std::nullopt);
    const auto row = applicationProfilesSection(state, settings, {}, std::nullopt).rows.at(0);

    loadApplicationProfileEditor(state, row.rule);
    const SettingsViewState loaded = state;
    settings.setApplicationProfileAutocompleteEnabled(row.rule.bundleIdentifier, false);
    EXPECT_FALSE(settings.applicationProfiles.value().at(0).isAutocompleteEnabled);
    EXPECT_EQ(state, loaded);

    settings.removeApplicationProfile(row.rule.bundleIdentifier);
    EXPECT_EQ(state, loaded);
    EXPECT_EQ(applicationProfilesSection(state, settings, {}, std::nullopt).emptyText, "No app profiles yet.");
    saveApplicationProfile(state, settings);
    EXPECT_EQ(settings.applicationProfiles.value(), std::vector<ApplicationProfileRule>{profile("com.x", "X")});
}

}  // namespace
}  // namespace quillora
