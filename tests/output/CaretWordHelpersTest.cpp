#include "output/CaretWordHelpers.h"
#include "core/ChromiumShellBundleIdentifiers.h"
#include "foundation/Bytes.h"
#include "prompting/TrailingWordSplit.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

TEST(CaretWordHelpersTest, StrippingTypedPrefixDropsThePrefixAndTheWhitespaceAfterIt)
{
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases = {
        {"teh cat sat", "teh", "cat sat"},
        {"Hello world", "Hello", "world"},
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
        {"wor Today", "Hello wor", "wor", true},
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

TEST(CaretWordHelpersTest, CaretRectAtFieldLeadingEdgeKeepsTheCaretInsideTheField)
{
    using foundation::Rect;
    const Rect field{10, 10, 200, 30};
    const std::vector<std::tuple<std::optional<Rect>, bool, Rect, Rect>> cases = {
        // field, right to left, caret, result
        {field, false, {150, 50, 2, 40}, {10, 10, 2, 30}},  // too tall, above the field
        {field, false, {150, 12, 2, 18}, {10, 12, 2, 18}},
        {field, true, {150, 12, 2, 18}, {210, 12, 2, 18}},
        {field, false, {150, 0, 2, 18}, {10, 10, 2, 18}},  // below the field
        {field, false, {150, 35, 2, 18}, {10, 22, 2, 18}},  // fits below the top
        {field, false, {150, 12, 2, 0}, {10, 10, 2, 30}},  // no height: the field's
        {std::nullopt, true, {150, 12, 2, 18}, {150, 12, 2, 18}},
        {Rect{10, 10, 0, 30}, false, {150, 12, 2, 18}, {150, 12, 2, 18}},
    };
    for (const auto& [frame, rightToLeft, caret, result] : cases) {
        const Rect moved = caretRectAtFieldLeadingEdge(frame, rightToLeft, caret);
        EXPECT_EQ(moved, result) << caret.x << "," << caret.y << " -> " << moved.x << "," << moved.y << ","
                                 << moved.width << "," << moved.height;
    }
}

TEST(CaretWordHelpersTest, SplitIntoAlphanumericTokensCutsAtEveryOtherCharacter)
{
    using Pieces = std::vector<std::string>;
    const auto unlimited = std::numeric_limits<std::size_t>::max();
    const std::vector<std::tuple<std::string_view, std::size_t, bool, Pieces>> cases = {
        {"well-known.", unlimited, true, {"well", "known"}},
        {"well-known.", unlimited, false, {"well", "known", ""}},
        {"well-known.", 0, true, {"well-known."}},
        {"", 0, true, {}},
        {"a, b; c", 1, true, {"a", " b; c"}},
        {"caf\u00E9 \u00BD 42x \u4E2D\u6587", unlimited, true, {"caf\u00E9", "\u00BD", "42x", "\u4E2D\u6587"}},
        {"e\u0301t\u00E9", unlimited, true, {"e\u0301t\u00E9"}},  // a combining accent is part of its letter
    };
    for (const auto& [value, maxSplits, omittingEmpty, pieces] : cases) {
        EXPECT_EQ(splitIntoAlphanumericTokens(value, maxSplits, omittingEmpty), pieces) << value << " " << maxSplits;
    }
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
