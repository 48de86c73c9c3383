#include "foundation/RepeatingTimer.h"

#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillora::foundation {
namespace {

TEST(RepeatingTimerTest, FiresEveryIntervalUntilCancelledOrDestroyed)
{
    VirtualTimeExecutor executor;
    MainExecutor::Scope scope(executor);
    std::vector<double> firings;
    std::optional<RepeatingTimer> timer;
    timer.emplace(2.0, [&] { firings.push_back(executor.uptime()); });
    executor.advance(1.9);
    EXPECT_TRUE(firings.empty());
    executor.advance(4.2);
    EXPECT_EQ(firings.size(), 3U);
    timer->cancel();
    executor.advance(10);
    EXPECT_EQ(firings.size(), 3U);

    timer.emplace(1.0, [&] { firings.push_back(executor.uptime()); });
    executor.advance(1.0);
    EXPECT_EQ(firings.size(), 4U);
    timer.reset();
    executor.advance(10);
    EXPECT_EQ(firings.size(), 4U);
}

TEST(RepeatingTimerTest, ItsOwnerMayDestroyItWhileItFires)
{
    VirtualTimeExecutor executor;
    MainExecutor::Scope scope(executor);
    int firings = 0;
    std::unique_ptr<RepeatingTimer> timer;
    timer = std::make_unique<RepeatingTimer>(1.0, [&] {
        ++firings;
        timer.reset();
    });
    executor.advance(5);
    EXPECT_EQ(firings, 1);
}

}  // namespace
}  // namespace quillora::foundation
