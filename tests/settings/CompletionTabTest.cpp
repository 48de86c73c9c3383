#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/SuggestionSettingsModel.h"
#include "platform/sim/SimulatedEventTaps.h"
#include "settings/SettingsView.h"
#include "settings/tabs/CompletionTab.h"
#include "support/RecordingUserDefaults.h"
#include "support/SettingsViewFixture.h"

namespace quillora {
namespace {

using platform::KeyChord;
using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

constexpr ModifierFlags shift = modifierFlag::shift;
constexpr ModifierFlags option = modifierFlag::option;
constexpr ModifierFlags command = modifierFlag::command;

// The tab's models and the view's actions against a real settings store over a recording domain
// whose load writes are forgotten, and the simulated desktop's event taps.
class CompletionTabModel : public ::testing::Test {
protected:
    CompletionTabModel() { defaults.clearWrites(); }

    std::vector<std::optional<ShortcutType>> recordingStates() const
    {
        std::vector<std::optional<ShortcutType>> states;
        for (const auto& row : acceptanceShortcutsSection(*view)) {
            states.push_back(row.isRecording ? std::optional(row.type) : std::nullopt);
        }
        return states;
    }

    testing::SettingsViewFixture fixture;
    RecordingUserDefaults& defaults = fixture.defaults;
    SuggestionSettingsModel& settings = *fixture.settings;
    platform::SimulatedEventTaps& taps = fixture.desktop.eventTaps;
    std::unique_ptr<SettingsView> view = fixture.makeView(SettingsTab::completion);
};

TEST_F(CompletionTabModel, EachSwitchWritesExactlyItsKeyAndChangesNoOther)
{
    const std::vector<std::string> labels{
        "Enable Globally",          "Include Clipboard Context", "Low Power Mode",  "Ultra Light Mode",
        "Screen-Aware Suggestions", "Autocorrect Misspellings",  "Emoji Shortcuts", "Multi-Line Suggestions",
    };
    std::vector<std::string> shown;
    for (const AutocompleteSwitch& row : CompletionTab::autocompleteSwitches) {
        shown.emplace_back(row.label);
        for (const bool pass : {true, false}) {
            const bool value = !(settings.*row.reads).value();
            const auto others = settings.snapshot();
            defaults.clearWrites();
            (settings.*row.writes)(value);
            EXPECT_EQ((settings.*row.reads).value(), value) << row.label << pass;
            EXPECT_EQ(defaults.writes(), (std::vector<Write>{{std::string(row.storageKey), value}})) << row.label;
            // Flipping it back leaves everything as it was.
            (settings.*row.writes)(!value);
            EXPECT_EQ(settings.snapshot(), others) << row.label;
        }
    }
    EXPECT_EQ(shown, labels);
    EXPECT_EQ(CompletionTab::autocompleteSwitches[2].help,
              "Low Power Mode pauses autocomplete predictions when this computer is on battery power or "
              "experiencing thermal throttling to conserve resources.");
    EXPECT_EQ(CompletionTab::autocompleteSwitches[3].help,
              "Ultra Light keeps model buffers smaller and pauses clipboard and screen context to minimize the active "
              "memory footprint.");
    for (const size_t plain : {0, 1, 4, 5, 6, 7}) {
        EXPECT_TRUE(CompletionTab::autocompleteSwitches[plain].help.empty());
    }
}

TEST_F(CompletionTabModel, TurningLowPowerOffWhileAutomaticLowPowerHoldsItAlsoEndsTheAutomaticMode)
{
    settings.setAutomaticLowPowerModeEnabled(true);
    settings.setAutomaticLowPowerModeActive(true);
    ASSERT_TRUE(settings.isLowPowerModeEnabled.value());
    defaults.clearWrites();

    (settings.*CompletionTab::autocompleteSwitches[2].writes)(false);

    EXPECT_FALSE(settings.isLowPowerModeEnabled.value());
    EXPECT_FALSE(settings.isAutomaticLowPowerModeEnabled.value());
    EXPECT_EQ(defaults.writes(), (std::vector<Write>{{"quilloraLowPowerModeEnabled", false},
                                                     {"quilloraAutomaticLowPowerModeEnabled", false}}));
}

TEST(AcceptanceShortcutModified, ComparesKeyAndModifiersWithTheDefaultButNotTheLabel)
{
    struct Case {
        ShortcutType type;
        uint16_t keyCode;
        ModifierFlags modifiers;
        bool modified;
    };
    for (const Case c : {Case{ShortcutType::word, 48, 0, false}, Case{ShortcutType::phrase, 48, 0, true},
                         Case{ShortcutType::full, 48, command, false}, Case{ShortcutType::word, 49, 0, true},
                         Case{ShortcutType::phrase, 48, shift, false}, Case{ShortcutType::full, 48, option, true}}) {
        EXPECT_EQ(isAcceptanceShortcutModified(c.type, c.keyCode, c.modifiers), c.modified)
            << toRawValue(c.type) << " " << c.keyCode << " " << c.modifiers;
    }
}

TEST_F(CompletionTabModel, RowsShowTheStoredLabelsAndResetOnlyForModifiedShortcuts)
{
    settings.setAcceptanceShortcut(ShortcutType::word, 48, 0, "Tabulator");
    settings.setAcceptanceShortcut(ShortcutType::phrase, 48, 0, "Tab");
    const auto rows = acceptanceShortcutsSection(settings, std::nullopt, {});
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].title, "Accept Word");
    EXPECT_EQ(rows[1].title, "Accept Phrase");
    EXPECT_EQ(rows[2].title, "Accept Full Suggestion");
    EXPECT_EQ(rows[0].label, "Tabulator");
    EXPECT_FALSE(rows[0].isModified) << "a label-only difference";
    EXPECT_TRUE(rows[1].isModified);
    EXPECT_EQ(rows[2].label, "Ctrl+Tab");
    EXPECT_FALSE(rows[2].isModified);

    defaults.clearWrites();
    view->resetAcceptanceShortcut(ShortcutType::phrase);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::phrase),
              (SuggestionSettingsModel::AcceptanceShortcut{48, shift, "Shift+Tab"}));
    EXPECT_FALSE(acceptanceShortcutsSection(settings, std::nullopt, {})[1].isModified);
    EXPECT_EQ(defaults.writtenKeys(),
              (std::vector<std::string>{"quilloraPhraseAcceptanceKeyCode", "quilloraPhraseAcceptanceKeyModifiers",
                                        "quilloraPhraseAcceptanceKeyLabel"}));
}

TEST_F(CompletionTabModel, OneRowRecordsAtATimeAndEveryWayOutEndsTheRecording)
{
    const std::optional<ShortcutType> none;
    view->beginShortcutRecording(ShortcutType::word);
    EXPECT_EQ(recordingStates(), (std::vector<std::optional<ShortcutType>>{ShortcutType::word, none, none}));
    view->beginShortcutRecording(ShortcutType::full);
    EXPECT_EQ(recordingStates(), (std::vector<std::optional<ShortcutType>>{none, none, ShortcutType::full}));

    const auto before = settings.snapshot();
    view->cancelShortcutRecording();
    EXPECT_EQ(view->state().recordingShortcutType, none);
    EXPECT_EQ(settings.snapshot(), before);

    // "Reset" on another row abandons the recording.
    view->beginShortcutRecording(ShortcutType::word);
    view->resetAcceptanceShortcut(ShortcutType::full);
    EXPECT_EQ(view->state().recordingShortcutType, none);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::word),
              SuggestionSettingsModel::defaultAcceptanceShortcut(ShortcutType::word));
}

TEST_F(CompletionTabModel, ARecordedKeyIsStoredBeforeTheRowReturnsToIdleAndMayRepeatAnotherRowsChord)
{
    std::vector<std::optional<ShortcutType>> recordingWhenStored;
    const auto watch = settings.phraseAcceptanceKeyLabel.publisher().dropFirst().sink(
        [&](const std::string&) { recordingWhenStored.push_back(view->state().recordingShortcutType); });

    view->beginShortcutRecording(ShortcutType::word);
    view->applyRecordedShortcut(ShortcutType::word, 49, command, "Ctrl+Space");
    view->beginShortcutRecording(ShortcutType::phrase);
    view->applyRecordedShortcut(ShortcutType::phrase, 49, command, "Ctrl+Space");

    EXPECT_EQ(recordingWhenStored, (std::vector<std::optional<ShortcutType>>{ShortcutType::phrase}));
    EXPECT_EQ(view->state().recordingShortcutType, std::nullopt);
    const SuggestionSettingsModel::AcceptanceShortcut expected{49, command, "Ctrl+Space"};
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::word), expected);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::phrase), expected);
}

TEST_F(CompletionTabModel, ProbesTheStoredChordsAfterEachChangeAndMarksTheTakenOnes)
{
    taps.setKeyChordTaken({48, command}, true);

    view->probeAcceptanceShortcuts();
    const std::vector<KeyChord> stored{{48, 0}, {48, shift}, {48, command}};
    EXPECT_EQ(taps.probes(), std::vector<std::vector<KeyChord>>{stored});
    auto rows = acceptanceShortcutsSection(*view);
    EXPECT_FALSE(rows[0].isTaken);
    EXPECT_FALSE(rows[1].isTaken);
    EXPECT_TRUE(rows[2].isTaken);

    view->applyRecordedShortcut(ShortcutType::full, 48, option, "Alt+Tab");
    ASSERT_EQ(taps.probes().size(), 2U);
    EXPECT_EQ(taps.probes()[1], (std::vector<KeyChord>{{48, 0}, {48, shift}, {48, option}}));
    rows = acceptanceShortcutsSection(*view);
    EXPECT_FALSE(rows[2].isTaken);

    // A taken chord is still stored: the user's choice stands.
    view->applyRecordedShortcut(ShortcutType::word, 48, command | modifierFlag::capsLock, "Ctrl+Tab");
    EXPECT_EQ(settings.acceptanceKeyCode.value(), 48);
    rows = acceptanceShortcutsSection(*view);
    EXPECT_TRUE(rows[0].isTaken);

    view->resetAcceptanceShortcut(ShortcutType::word);
    EXPECT_EQ(taps.probes().size(), 4U);
    EXPECT_FALSE(acceptanceShortcutsSection(*view)[0].isTaken);
}

}  // namespace
}  // namespace quillora
