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

TEST_F(AppsTabTest, SavingStoresTheEditorsProfileAndNothingThatIsNotAnIdOrWouldBeCut)
{
    settings.applicationProfiles.set({profile("com.x", "Old X")});
    defaults.clearWrites();
    struct Case {
        std::string name;
        std::string identifier;
        std::string displayName;
        std::string instructions;
        std::vector<ApplicationProfileRule> expected;
        bool written;
    };
    auto full = profile("com.x", "X");
    full.customInstructions = std::string(600, 'a');
    const std::vector<Case> cases{
        {"trimmed, replacing", "  com.x  ", "X", "", {profile("com.x", "X")}, true},
        {"blank name", "com.x", " \n", "", {profile("com.x", "com.x")}, true},
        {"600 characters of instructions", "com.x", "X", std::string(600, 'a'), {full}, true},
        {"601 characters, which would be cut", "com.x", "Y", std::string(601, 'a'), {full}, false},
        {"not an application ID", "!!! <> not/an/id", "Z", "", {full}, false},
        {"new identifier", "com.y", "Y", "", {full, profile("com.y", "Y")}, true},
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
        writes += c.written ? 1 : 0;
        EXPECT_EQ(profileWrites(), writes) << c.name;
    }

    std::size_t publications = 0;
    auto subscription = settings.applicationProfiles.publisher().dropFirst().sink([&](const auto&) { ++publications; });
    saveApplicationProfile(state, settings);
    EXPECT_EQ(publications, 0u);
    EXPECT_EQ(profileWrites(), writes);
}

TEST_F(AppsTabTest, TheEditorSaysWhyItCannotSaveBeforeAnythingIsSavedOrCut)
{
    const auto section = [&](const std::optional<std::string>& focused = std::nullopt) {
        FocusSnapshot snapshot;
        if (focused) {
            snapshot.bundleIdentifier = *focused;
            snapshot.applicationName = "Odd";
        }
        return applicationProfilesSection(state, settings, snapshot, std::nullopt);
    };
    state.profileBundleIdentifier = "!!! <> not/an/id";
    auto shown = section();
    ASSERT_TRUE(shown.identifierProblem);
    EXPECT_TRUE(shown.identifierProblem->starts_with("This is not an application ID.")) << *shown.identifierProblem;
    EXPECT_FALSE(shown.isSaveEnabled);

    // The focused application's own ID is one, whatever it looks like (a window class with a space).
    state.profileBundleIdentifier = "Odd Window Class";
    EXPECT_TRUE(section().identifierProblem);
    shown = section("Odd Window Class");
    EXPECT_FALSE(shown.identifierProblem);
    EXPECT_TRUE(shown.isSaveEnabled);
    saveApplicationProfile(state, settings, "Odd Window Class");
    ASSERT_EQ(settings.applicationProfiles.value().size(), 1u);
    EXPECT_EQ(settings.applicationProfiles.value()[0].bundleIdentifier, "Odd Window Class");

    // The limit of the instructions is in sight while typing; beyond it, the reason.
    state.profileBundleIdentifier = "org.gnome.TextEditor";
    state.profileInstructions = "Keep it short.";
    shown = section();
    EXPECT_EQ(shown.instructionsCounter, "14/600");
    EXPECT_FALSE(shown.instructionsProblem);
    EXPECT_TRUE(shown.isSaveEnabled);
    state.profileInstructions = std::string(650, 'a');
    shown = section();
    EXPECT_EQ(shown.instructionsCounter, "650/600");
    EXPECT_EQ(shown.instructionsProblem,
              "Custom instructions can have at most 600 characters; these have 650. Shorten them to save the profile.");
    EXPECT_FALSE(shown.isSaveEnabled);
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
