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

} // namespace
} // namespace quillora
