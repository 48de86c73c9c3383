#include "core/SuggestionSettingsModel.h"

#include "support/RecordingUserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

using testing::RecordingUserDefaults;
using Shortcut = SuggestionSettingsModel::AcceptanceShortcut;
using Write = RecordingUserDefaults::Write;

TEST(SuggestionSettingsModelShortcuts, DefaultsAreTabShiftTabAndCtrlTab)
{
    RecordingUserDefaults defaults;
    const SuggestionSettingsModel model(defaults);
    const Shortcut expected[] = {{48, 0, "Tab"}, {48, 131072, "Shift+Tab"}, {48, 0x100000, "Ctrl+Tab"}};
    for (size_t index = 0; index < allCases<ShortcutType>.size(); ++index) {
        const ShortcutType type = allCases<ShortcutType>[index];
        EXPECT_EQ(model.acceptanceShortcut(type), expected[index]) << toRawValue(type);
        EXPECT_EQ(SuggestionSettingsModel::defaultAcceptanceShortcut(type), expected[index]) << toRawValue(type);
    }
    EXPECT_EQ(model.acceptanceKeyCode.value(), 48);
    EXPECT_EQ(model.phraseAcceptanceKeyModifiers.value(), 131072u);
    EXPECT_EQ(model.fullAcceptanceKeyLabel.value(), "Ctrl+Tab");
}

TEST(SuggestionSettingsModelShortcuts, LabelsAreStoredInTheDesktopsNotationAndBlankOnesNameTheKey)
{
    const struct {
        ShortcutType type;
        uint16_t keyCode;
        ModifierFlags modifiers;
        const char* label;
        const char* expectedLabel;
        const char* keyPrefix;
    } cases[] = {
        {ShortcutType::phrase, 49, modifierFlag::shift, " \n ", "Shift+Space", "quilloraPhraseAcceptance"},
        {ShortcutType::full, 50, 0, "", "Key 50", "quilloraFullAcceptance"},
        {ShortcutType::word, 122, modifierFlag::control, "", "Super+F1", "quilloraAcceptance"},
        {ShortcutType::word, 36, 0, "  \u21A9 Return ", "\u21A9 Return", "quilloraAcceptance"},
        // A label of an older recorder is written the new way.
        {ShortcutType::phrase, 49, modifierFlag::command, "\u2318Space", "Ctrl+Space", "quilloraPhraseAcceptance"},
    };
    for (const auto& testCase : cases) {
        RecordingUserDefaults defaults;
        SuggestionSettingsModel model(defaults);
        defaults.clearWrites();
        model.setAcceptanceShortcut(testCase.type, testCase.keyCode, testCase.modifiers, testCase.label);
        EXPECT_EQ(model.acceptanceShortcut(testCase.type),
                  (Shortcut{testCase.keyCode, testCase.modifiers, testCase.expectedLabel}));
        const std::string prefix = testCase.keyPrefix;
        EXPECT_EQ(defaults.writes(), (std::vector<Write>{{prefix + "KeyCode", testCase.keyCode},
                                                         {prefix + "KeyModifiers", testCase.modifiers},
                                                         {prefix + "KeyLabel", testCase.expectedLabel}}));
        EXPECT_EQ(SuggestionSettingsModel(defaults).acceptanceShortcut(testCase.type),
                  model.acceptanceShortcut(testCase.type));
    }
}

TEST(SuggestionSettingsModelShortcuts, TheFormerDefaultAltTabBecomesCtrlTabButAChosenShortcutStays)
{
    constexpr ModifierFlags option = modifierFlag::option;
    constexpr ModifierFlags command = modifierFlag::command;
    constexpr ModifierFlags shift = modifierFlag::shift;
    using Dictionary = platform::UserDefaultsDictionary;
    const auto full = [](int keyCode, ModifierFlags modifiers, std::optional<std::string> label) {
        Dictionary stored{{"quilloraFullAcceptanceKeyCode", keyCode},
                          {"quilloraFullAcceptanceKeyModifiers", static_cast<int64_t>(modifiers)}};
        if (label) {
            stored.insert_or_assign("quilloraFullAcceptanceKeyLabel", *label);
        }
        return stored;
    };
    const Shortcut ctrlTab{48, command, "Ctrl+Tab"};
    const struct {
        const char* name;
        Dictionary stored;
        Shortcut expected;
    } cases[] = {
        {"nothing stored", {}, ctrlTab},
        // Earlier versions wrote the default back at every start, with its glyph label.
        {"the former default as earlier versions stored it", full(48, option, "\u2325Tab"), ctrlTab},
        {"the former default without a label", full(48, option, std::nullopt), ctrlTab},
        {"Alt+Tab recorded by this version", full(48, option, "Alt+Tab"), {48, option, "Alt+Tab"}},
        {"another chord of an earlier version", full(49, command, "\u2318Space"), {49, command, "Ctrl+Space"}},
        {"Shift+Alt+Tab", full(48, option | shift, "\u2325\u21E7Tab"), {48, option | shift, "Alt+Shift+Tab"}},
        {"Ctrl+Tab held by the phrase shortcut",
         [&] {
             Dictionary stored = full(48, option, "\u2325Tab");
             stored.insert_or_assign("quilloraPhraseAcceptanceKeyModifiers", static_cast<int64_t>(command));
             return stored;
         }(),
         {48, option, "Alt+Tab"}},
    };
    for (const auto& testCase : cases) {
        RecordingUserDefaults defaults(testCase.stored);
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.acceptanceShortcut(ShortcutType::full), testCase.expected) << testCase.name;
        // Stored as shown, so the next start keeps it.
        EXPECT_EQ(defaults.integerValue("quilloraFullAcceptanceKeyModifiers"),
                  static_cast<int64_t>(testCase.expected.modifiers))
            << testCase.name;
        EXPECT_EQ(defaults.stringValue("quilloraFullAcceptanceKeyLabel"), testCase.expected.label) << testCase.name;
        EXPECT_EQ(SuggestionSettingsModel(defaults).acceptanceShortcut(ShortcutType::full), testCase.expected)
            << testCase.name;
    }
}

TEST(SuggestionSettingsModelShortcuts, AnIdenticalShortcutChangesNothingAndAnyDifferenceWritesAllThree)
{
    RecordingUserDefaults defaults;
    SuggestionSettingsModel model(defaults);
    defaults.clearWrites();
    std::vector<std::string> announced;
    foundation::SubscriptionBag subscriptions;
    subscriptions.insert(model.acceptanceKeyCode.publisher().dropFirst().sink(
        [&](uint16_t code) { announced.push_back("code " + std::to_string(code)); }));
    subscriptions.insert(model.acceptanceKeyModifiers.publisher().dropFirst().sink(
        [&](ModifierFlags modifiers) { announced.push_back("modifiers " + std::to_string(modifiers)); }));
    subscriptions.insert(model.acceptanceKeyLabel.publisher().dropFirst().sink(
        [&](const std::string& label) { announced.push_back("label " + label); }));

    model.setAcceptanceShortcut(ShortcutType::word, 48, 0, " Tab ");
    model.setAcceptanceShortcut(ShortcutType::word, 48, 0, "");
    EXPECT_TRUE(defaults.writes().empty());
    EXPECT_TRUE(announced.empty());

    model.setAcceptanceShortcut(ShortcutType::word, 48, 0, "Tab key");
    EXPECT_EQ(announced, (std::vector<std::string>{"code 48", "modifiers 0", "label Tab key"}));
    EXPECT_EQ(defaults.writtenKeys(),
              (std::vector<std::string>{"quilloraAcceptanceKeyCode", "quilloraAcceptanceKeyModifiers",
                                        "quilloraAcceptanceKeyLabel"}));

    // Restoring is setting the default triple; two shortcuts may be identical.
    const Shortcut phrase = SuggestionSettingsModel::defaultAcceptanceShortcut(ShortcutType::phrase);
    model.setAcceptanceShortcut(ShortcutType::word, phrase.keyCode, phrase.modifiers, phrase.label);
    EXPECT_EQ(model.acceptanceShortcut(ShortcutType::word), model.acceptanceShortcut(ShortcutType::phrase));
}

TEST(SuggestionSettingsModelShortcuts, UnmaskedModifiersAreKeptAndAStoredEmptyLabelNamesTheKey)
{
    RecordingUserDefaults defaults(platform::UserDefaultsDictionary{{"quilloraFullAcceptanceKeyLabel", ""}});
    SuggestionSettingsModel model(defaults);
    EXPECT_EQ(model.fullAcceptanceKeyLabel.value(), "Ctrl+Tab");

    const ModifierFlags withCapsLock = modifierFlag::command | 0x10000 | 0x100;
    model.setAcceptanceShortcut(ShortcutType::full, 48, withCapsLock, "Odd");
    EXPECT_EQ(model.fullAcceptanceKeyModifiers.value(), withCapsLock);
    EXPECT_EQ(model.fullAcceptanceKeyLabel.value(), "Ctrl+Odd");
    EXPECT_EQ(SuggestionSettingsModel(defaults).fullAcceptanceKeyModifiers.value(), withCapsLock);
}

}  // namespace
}  // namespace quillora
