#include "foundation/Uuid.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/Regex.h"

namespace quillora::foundation {
namespace {

TEST(Uuid, TextFormIsUpperCaseGroupedHexadecimal)
{
    Uuid uuid;
    for (size_t i = 0; i < uuid.bytes.size(); ++i) {
        uuid.bytes[i] = static_cast<uint8_t>(0x10 * i + 0x0A);
    }
    EXPECT_EQ(uuid.uuidString(), "0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAFA");
}

TEST(Uuid, RandomIdentifiersAreVersion4AndDistinct)
{
    const Regex shape("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = Uuid::random().uuidString();
        EXPECT_TRUE(shape.firstMatch(text).has_value()) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace quillora::foundation
