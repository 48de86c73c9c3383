#include "foundation/WallTime.h"

#include <gtest/gtest.h>

#include <utility>

namespace quillora::foundation {
namespace {

TEST(WallTimeTest, ReferenceDateAndUnixEpochAgree)
{
    constexpr WallTime reference;
    static_assert(reference.timeIntervalSince1970() == 978307200.0);
    static_assert(WallTime::fromTimeIntervalSince1970(0).timeIntervalSinceReferenceDate() == -978307200.0);
    const WallTime date = WallTime::fromTimeIntervalSinceReferenceDate(700'000'000.5);
    EXPECT_DOUBLE_EQ(date.timeIntervalSince1970(), 1'678'307'200.5);
    EXPECT_EQ(WallTime::fromTimeIntervalSince1970(date.timeIntervalSince1970()), date);
}

TEST(WallTimeTest, ArithmeticAndOrdering)
{
    const WallTime start = WallTime::fromTimeIntervalSinceReferenceDate(100.0);
    const WallTime later = start + 0.75;
    EXPECT_DOUBLE_EQ(later - start, 0.75);
    EXPECT_DOUBLE_EQ(start.timeIntervalSince(later), -0.75);
    EXPECT_EQ(later - 0.75, start);
    EXPECT_LT(start, later);
    EXPECT_GT(later, start);
    WallTime moving = start;
    moving += 2.0;
    moving -= 0.5;
    EXPECT_DOUBLE_EQ(moving.timeIntervalSinceReferenceDate(), 101.5);
}

TEST(WallTimeTest, Iso8601FormInUtcWithWholeSeconds)
{
    const std::pair<double, const char*> cases[] = {
        {1'714'979'289.0, "2024-05-06T07:08:09Z"},
        {1'714'979'289.999, "2024-05-06T07:08:09Z"},
        {0.0, "1970-01-01T00:00:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {951'782'400.0, "2000-02-29T00:00:00Z"},
    };
    for (const auto& [since1970, text] : cases) {
        EXPECT_EQ(iso8601String(WallTime::fromTimeIntervalSince1970(since1970)), text) << since1970;
    }
}

TEST(WallTimeTest, WithoutAnExecutorNowIsTheSystemClock)
{
    const WallTime before = WallTime::systemNow();
    const WallTime now = WallTime::now();
    EXPECT_LE(before, now);
    EXPECT_GT(now.timeIntervalSince1970(), 1.6e9);
}

}  // namespace
}  // namespace quillora::foundation
