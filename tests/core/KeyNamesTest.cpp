#include "core/KeyNames.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(KeyNamesTest, TableNamesTheTwentyThreeNonTextKeys)
{
    const auto& table = keyCodeNameTable();
    EXPECT_EQ(table.size(), 23u);
    EXPECT_EQ(table.at(48), "Tab");
    EXPECT_EQ(table.at(117), "Forward Delete");
    EXPECT_EQ(table.at(76), "Enter");
    EXPECT_EQ(table.at(126), "Up Arrow");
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

TEST(KeyNamesTest, GlyphsComeInControlOptionShiftCommandOrderAndIgnoreOtherBits)
{
    using namespace modifierFlag;
    EXPECT_EQ(modifierFlagsGlyphs(0), "");
    EXPECT_EQ(modifierFlagsGlyphs(command | shift | option | control), "\u2303\u2325\u21E7\u2318");
    EXPECT_EQ(modifierFlagsGlyphs(shift), "\u21E7");
    EXPECT_EQ(modifierFlagsGlyphs(command | option), "\u2325\u2318");
    // Caps Lock (0x10000) and the function-key bit (0x800000) have no glyph.
    EXPECT_EQ(modifierFlagsGlyphs(0x10000 | 0x800000 | control), "\u2303");
}

}  // namespace
}  // namespace quillora
