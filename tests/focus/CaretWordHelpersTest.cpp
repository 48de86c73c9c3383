#include "focus/CaretWordHelpers.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace quillora {
namespace {

TEST(CaretWordHelpersTest, StrippingTypedPrefixDropsThePrefixAndTheWhitespaceAfterIt)
{
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases = {
        {"teh cat sat", "teh", "cat sat"},
        {"teh \t\ncat", "teh", "cat"},
        {"tehre", "teh", "re"},
        {"teh", "teh", ""},
        {"  the cat", "teh", "  the cat"},        // not its prefix: unchanged, spaces included
        {"  cat", "", "cat"},                     // an empty prefix removes only the whitespace
        {"cafe\u0301 ok", "caf\u00E9", "ok"},     // canonical equivalence
        {"cafe\u0301", "cafe", "cafe\u0301"},     // "e" is not the character "e" + U+0301
    };
    for (const auto& [suggestion, typed, result] : cases) {
        EXPECT_EQ(strippingTypedPrefix(suggestion, typed), result) << suggestion << " / " << typed;
    }
}

TEST(CaretWordHelpersTest, SplitTrailingWordCutsBeforeTheWordBeingTyped)
{
    const auto context = [](std::string before, std::string after = {}) {
        FocusedInputContext result;
        result.precedingText = std::move(before);
        result.trailingText = std::move(after);
        return result;
    };
    EXPECT_EQ(splitTrailingWord(context("Hello wor")), (TrailingWordSplit{"Hello", " wor", "wor"}));
    EXPECT_EQ(splitTrailingWord(context("Dear Anna,\nthanks")), (TrailingWordSplit{"Dear Anna,", "\nthanks", "thanks"}));
    EXPECT_EQ(splitTrailingWord(context("room 12")), (TrailingWordSplit{"room", " 12", "12"}));
    EXPECT_EQ(splitTrailingWord(context("Hello wor", "ld")), std::nullopt);
    EXPECT_EQ(splitTrailingWord(context("Hello wor.")), std::nullopt);
    EXPECT_EQ(splitTrailingWord(context("Hello")), std::nullopt);
    EXPECT_EQ(splitTrailingWord(context("  \t wor")), std::nullopt);
    EXPECT_EQ(splitTrailingWord(context("")), std::nullopt);
}

TEST(CaretWordHelpersTest, ContainsNumericCharacterCountsEveryNumber)
{
    EXPECT_TRUE(containsNumericCharacter("B12"));
    EXPECT_TRUE(containsNumericCharacter("half \u00BD"));
    EXPECT_FALSE(containsNumericCharacter("Hello, world!"));
    EXPECT_FALSE(containsNumericCharacter(""));
}

} // namespace
} // namespace quillora
