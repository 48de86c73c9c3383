// Checks that a main-thread work controller with a presentation gate, as the suggestion
// coordinator needs it, is natural to write on Task, sleepFor and cancellation.
#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace quillora::foundation {
namespace {

class GateSketch : public std::enable_shared_from_this<GateSketch> {
public:
    std::uint64_t latestWorkID = 0;
    std::optional<std::uint64_t> presentationGateSatisfiedWorkID;

    std::uint64_t startPresentationGate(std::int64_t milliseconds)
    {
        cancelAll();
        const std::uint64_t id = ++latestWorkID;
        presentationGateSatisfiedWorkID.reset();
        presentationGateTask = runGate(weak_from_this(), static_cast<double>(std::max<std::int64_t>(milliseconds, 0)) / 1000, id);
        return id;
    }

    void startGeneration(std::uint64_t workID, std::function<Task<void>()> operation)
    {
        if (generationTask) {
            generationTask->cancel();
        }
        generationTask = runGeneration(weak_from_this(), workID, std::move(operation));
    }

    Task<bool> waitForPresentationGate(std::uint64_t workID) { return waitForGate(weak_from_this(), workID); }

    void cancelAll()
    {
        for (std::optional<Task<void>>* task : {&presentationGateTask, &generationTask}) {
            if (*task) {
                (*task)->cancel();
                task->reset();
            }
        }
        presentationGateSatisfiedWorkID.reset();
    }

    bool isPresentationGateOpen(std::uint64_t workID) const
    {
        return workID == latestWorkID && (!presentationGateTask || presentationGateSatisfiedWorkID == workID);
    }

private:
    static Task<void> runGate(std::weak_ptr<GateSketch> weak, double seconds, std::uint64_t id)
    {
        try {
            co_await sleepFor(seconds);
        } catch (const CancellationError&) {
            co_return;
        }
        auto self = weak.lock();
        if (!self || isCurrentTaskCancelled()) {
            co_return;
        }
        if (id == self->latestWorkID) {
            self->presentationGateSatisfiedWorkID = id;
        }
    }

    static Task<void> runGeneration(std::weak_ptr<GateSketch> weak, std::uint64_t workID,
                                    std::function<Task<void>()> operation)
    {
        auto self = weak.lock();
        if (!self || isCurrentTaskCancelled() || workID != self->latestWorkID) {
            co_return;
        }
        co_await operation();
    }

    static Task<bool> waitForGate(std::weak_ptr<GateSketch> weak, std::uint64_t workID)
    {
        auto self = weak.lock();
        if (!self || workID != self->latestWorkID) {
            co_return false;
        }
        if (self->presentationGateTask) {
            const Task<void> gate = *self->presentationGateTask;
            self.reset(); // a waiting task does not keep the controller alive
            co_await gate;
            self = weak.lock();
        }
        co_return self && workID == self->latestWorkID && !isCurrentTaskCancelled();
    }

    std::optional<Task<void>> presentationGateTask;
    std::optional<Task<void>> generationTask;
};

TEST(WorkControllerSketchTest, ZeroDelayGateOpensOnlyAfterTheMainThreadRanIt)
{
    VirtualTimeExecutor executor;
    auto controller = std::make_shared<GateSketch>();
    const std::uint64_t id = controller->startPresentationGate(0);
    EXPECT_EQ(id, 1U);
    EXPECT_FALSE(controller->isPresentationGateOpen(id));
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isPresentationGateOpen(id));
}

TEST(WorkControllerSketchTest, NewGateWakesTheOldWaiterEarlyWithFalse)
{
    VirtualTimeExecutor executor;
    auto controller = std::make_shared<GateSketch>();
    const std::uint64_t first = controller->startPresentationGate(50);
    Task<bool> waiter = controller->waitForPresentationGate(first);
    executor.runUntilIdle();
    executor.advance(0.010);
    const std::uint64_t second = controller->startPresentationGate(50);
    executor.runUntilIdle(); // no time passes
    ASSERT_TRUE(waiter.isFinished());
    EXPECT_FALSE(waiter.value());
    EXPECT_FALSE(controller->presentationGateSatisfiedWorkID.has_value());

    Task<bool> current = controller->waitForPresentationGate(second);
    executor.advance(0.049);
    EXPECT_FALSE(current.isFinished());
    executor.advance(0.001);
    EXPECT_TRUE(current.value());
    EXPECT_EQ(controller->presentationGateSatisfiedWorkID, second);
}

TEST(WorkControllerSketchTest, InvalidationWithoutGateAndStaleGeneration)
{
    VirtualTimeExecutor executor;
    auto controller = std::make_shared<GateSketch>();
    const std::uint64_t stale = controller->startPresentationGate(-5);
    controller->cancelAll();
    const std::uint64_t current = ++controller->latestWorkID;

    Task<bool> refused = controller->waitForPresentationGate(stale);
    Task<bool> accepted = controller->waitForPresentationGate(current);
    int operations = 0;
    controller->startGeneration(stale, [&]() -> Task<void> {
        ++operations;
        co_return;
    });
    executor.runUntilIdle();
    EXPECT_FALSE(refused.value());
    EXPECT_TRUE(accepted.value());
    EXPECT_EQ(operations, 0);
}

TEST(WorkControllerSketchTest, ReleasedControllerLeavesItsGateHarmless)
{
    VirtualTimeExecutor executor;
    auto controller = std::make_shared<GateSketch>();
    std::weak_ptr<GateSketch> watch = controller;
    controller->startPresentationGate(30);
    executor.runUntilIdle();
    controller.reset();
    EXPECT_TRUE(watch.expired()) << "the sleeping gate holds the controller weakly";
    executor.advance(0.030);
}

TEST(WorkControllerSketchTest, WorkIdentifierWraps)
{
    VirtualTimeExecutor executor;
    auto controller = std::make_shared<GateSketch>();
    controller->latestWorkID = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(controller->startPresentationGate(0), 0U);
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isPresentationGateOpen(0));
}

} // namespace
} // namespace quillora::foundation
