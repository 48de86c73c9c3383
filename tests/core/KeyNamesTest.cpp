#include "core/KeyNames.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using namespace modifierFlag;

TEST(KeyNamesTest, TableNamesTheTwentyThreeNonTextKeysAsAPCKeyboardDoes)
{
    const auto& table = keyCodeNameTable();
    EXPECT_EQ(table.size(), 23u);
    EXPECT_EQ(table.at(48), "Tab");
    EXPECT_EQ(table.at(51), "Backspace");
    EXPECT_EQ(table.at(117), "Delete");
    EXPECT_EQ(table.at(76), "Enter");
    EXPECT_EQ(table.at(126), "Up");
    EXPECT_EQ(table.at(122), "F1");
    EXPECT_EQ(table.at(111), "F12");
    EXPECT_FALSE(table.contains(0));
    EXPECT_EQ(&keyCodeNameTable(), &table);
}

TEST(KeyNamesTest, DisplayNameIsTheTableNameElseTheUpperCasedCharactersElseTheCode)
{
    const struct {
        uint16_t keyCode;
        std::optional<std::string> characters;
        const char* expected;
    } cases[] = {
        {48, "x", "Tab"},
        {49, std::nullopt, "Space"},
        {0, "a", "A"},
        {1, "\u00DF", "SS"},
        {50, std::nullopt, "Key 50"},
        {50, "", "Key 50"},
        {65535, std::nullopt, "Key 65535"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(keyCodeDisplayName(testCase.keyCode, testCase.characters), testCase.expected) << testCase.keyCode;
    }
}

TEST(KeyNamesTest, ModifiersAreNamedAsTheDesktopWritesThemInItsOrderAndOtherBitsHaveNoName)
{
    EXPECT_EQ(modifierFlagsPrefix(0), "");
    // Ctrl stands for the Command flag, Super for Control and Alt for Option.
    EXPECT_EQ(modifierFlagsPrefix(command), "Ctrl+");
    EXPECT_EQ(modifierFlagsPrefix(control), "Super+");
    EXPECT_EQ(modifierFlagsPrefix(option), "Alt+");
    EXPECT_EQ(modifierFlagsPrefix(command | shift | option | control), "Super+Ctrl+Alt+Shift+");
    // Caps Lock (0x10000) and the function-key bit (0x800000) have no name.
    EXPECT_EQ(modifierFlagsPrefix(0x10000 | 0x800000 | shift), "Shift+");
}

TEST(KeyNamesTest, LabelsOfEveryNotationComeOutInTheDesktopsNotationFromTheStoredModifiers)
{
    const struct {
        uint16_t keyCode;
        ModifierFlags modifiers;
        const char* stored;
        const char* expected;
    } cases[] = {
        // As earlier versions stored them.
        {48, shift, "\u21E7Tab", "Shift+Tab"},
        {48, option, "\u2325Tab", "Alt+Tab"},
        {49, command, "\u2318Space", "Ctrl+Space"},
        {0, control, "\u2303A", "Super+A"},
        {40, control | command, "\u2303\u2318K", "Super+Ctrl+K"},
        {49, command, " \u2318Space ", "Ctrl+Space"},
        // In this notation already: unchanged.
        {49, command, "Ctrl+Space", "Ctrl+Space"},
        {40, control | command | option | shift, "Super+Ctrl+Alt+Shift+K", "Super+Ctrl+Alt+Shift+K"},
        {48, 0, "Tab", "Tab"},
        // The flags decide, not what the label claims.
        {48, command, "\u2325Tab", "Ctrl+Tab"},
        {48, 0, "Shift+Tab", "Tab"},
        // A key named "+" and names that only start like a modifier stay.
        {24, command, "Ctrl++", "Ctrl++"},
        {24, 0, "+", "+"},
        {1, 0, "Superscript", "Superscript"},
        // Nothing but modifiers, or nothing at all: the key code's name.
        {49, shift, "\u21E7", "Shift+Space"},
        {48, option, "", "Alt+Tab"},
        {50, 0, " ", "Key 50"},
        // Other glyphs are part of the key's name.
        {36, 0, "\u21A9 Return", "\u21A9 Return"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(shortcutLabel(testCase.keyCode, testCase.modifiers, testCase.stored), testCase.expected)
            << testCase.stored;
    }
    EXPECT_EQ(shortcutKeyName("Ctrl + Alt+ Space"), "Space");
}

}  // namespace
}  // namespace quillora
