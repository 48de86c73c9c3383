#include "focus/CaretWordHelpers.h"
#include "focus/ChromiumShellBundleIdentifiers.h"
#include "foundation/Bytes.h"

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
        {"  the cat", "teh", "  the cat"},  // not its prefix: unchanged, spaces included
        {"  cat", "", "cat"},  // an empty prefix removes only the whitespace
        {"cafe\u0301 ok", "caf\u00E9", "ok"},  // canonical equivalence
        {"cafe\u0301", "cafe", "cafe\u0301"},  // "e" is not the character "e" + U+0301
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
    EXPECT_EQ(splitTrailingWord(context("Dear Anna,\nthanks")),
              (TrailingWordSplit{"Dear Anna,", "\nthanks", "thanks"}));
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

TEST(CaretWordHelpersTest, ContinuesWithCapitalizedWordAfterTheWholeTypedPrefix)
{
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view, bool>> cases = {
        // candidate, text before the caret, typed prefix
        {" wor The", "Hello wor", " wor", true},
        {" wor  \u00C9t\u00E9", "Hello wor", " wor", true},
        {" wor the", "Hello wor", " wor", false},
        {" wor 42", "Hello wor", " wor", false},
        {" world The", "Hello wor", " wor", false},  // the word was completed first
        {" wor   ", "Hello wor", " wor", false},
        {" wor The", "Hello wor ", " wor", false},  // no word at the caret
        {"The", "Hello wor", "", false},
    };
    for (const auto& [candidate, before, typed, expected] : cases) {
        EXPECT_EQ(continuesWithCapitalizedWord(candidate, before, foundation::utf8Bytes(typed)), expected) << candidate;
    }
    EXPECT_FALSE(continuesWithCapitalizedWord(" wor The", "Hello wor", foundation::Bytes{0xC3}));
}

TEST(CaretWordHelpersTest, KnownChromiumShells)
{
    const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
        {"com.google.Chrome", true},  {"md.obsidian", true},     {"com.todesktop.230313", true},
        {"ai.windsurf.editor", true}, {"so.thebrowser.x", true}, {"com.apple.TextEdit", false},
        {"com.google.chrome", false}, {"com.todesktop", false},  {std::nullopt, false},
    };
    for (const auto& [identifier, expected] : cases) {
        EXPECT_EQ(isKnownChromiumShellBundleIdentifier(identifier), expected) << identifier.value_or("none");
    }
    EXPECT_EQ(chromiumShellBundleIdentifiers().size(), 25U);
}

}  // namespace
}  // namespace quillora
