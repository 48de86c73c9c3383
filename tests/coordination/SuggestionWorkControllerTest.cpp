#include "coordination/SuggestionWorkController.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"

namespace quillora {
namespace {

using foundation::Task;
using foundation::VirtualTimeExecutor;

// A result handler's wait at the gate, as its own task.
Task<bool> waitAtGate(std::shared_ptr<SuggestionWorkController> controller, uint64_t workID)
{
    co_return co_await controller->waitForPresentationGate(workID);
}

class SuggestionWorkControllerTest : public ::testing::Test {
protected:
    VirtualTimeExecutor executor;
    std::shared_ptr<SuggestionWorkController> controller = SuggestionWorkController::create();
};

TEST_F(SuggestionWorkControllerTest, ZeroAndNegativeDelaysOpenOnlyAfterTheMainThreadRanTheGate)
{
    for (const int64_t milliseconds : {0, -5}) {
        const uint64_t id = controller->startPresentationGate(milliseconds);
        EXPECT_EQ(id, controller->latestWorkID);
        EXPECT_FALSE(controller->isPresentationGateOpen(id)) << milliseconds;
        executor.runUntilIdle();
        EXPECT_TRUE(controller->isPresentationGateOpen(id)) << milliseconds;
        EXPECT_EQ(controller->presentationGateSatisfiedWorkID(), id);
    }
    EXPECT_EQ(controller->latestWorkID, 2U);
}

TEST_F(SuggestionWorkControllerTest, GateOpensAfterItsDelayAndReleasesItsWaiter)
{
    const uint64_t id = controller->startPresentationGate(50);
    Task<bool> waiter = waitAtGate(controller, id);
    executor.advance(0.049);
    EXPECT_FALSE(waiter.isFinished());
    EXPECT_FALSE(controller->isPresentationGateOpen(id));
    executor.advance(0.001);
    ASSERT_TRUE(waiter.isFinished());
    EXPECT_TRUE(waiter.value());
    EXPECT_TRUE(controller->isPresentationGateOpen(id));
    // Once open, a later waiter passes at once.
    Task<bool> late = waitAtGate(controller, id);
    executor.runUntilIdle();
    EXPECT_TRUE(late.value());
}

TEST_F(SuggestionWorkControllerTest, SecondGateCancelsTheFirstAndItsWaiterAnswersFalseAtOnce)
{
    const uint64_t first = controller->startPresentationGate(50);
    Task<bool> firstWaiter = waitAtGate(controller, first);
    executor.advance(0.010);
    const uint64_t second = controller->startPresentationGate(50);
    EXPECT_EQ(second, first + 1);
    executor.runUntilIdle();  // no time passes
    ASSERT_TRUE(firstWaiter.isFinished());
    EXPECT_FALSE(firstWaiter.value());
    EXPECT_FALSE(controller->presentationGateSatisfiedWorkID());

    Task<bool> secondWaiter = waitAtGate(controller, second);
    executor.advance(0.040);  // the first gate's delay ends here; it must not open anything
    EXPECT_FALSE(controller->presentationGateSatisfiedWorkID());
    EXPECT_FALSE(secondWaiter.isFinished());
    executor.advance(0.010);
    EXPECT_TRUE(secondWaiter.value());
    EXPECT_EQ(controller->presentationGateSatisfiedWorkID(), second);
    EXPECT_FALSE(controller->isPresentationGateOpen(first));
}

TEST_F(SuggestionWorkControllerTest, InvalidationWithoutAGateRefusesOldWorkAndPassesNewWorkAtOnce)
{
    const uint64_t old = controller->startPresentationGate(30);
    executor.runUntilIdle();
    controller->cancelAll();
    EXPECT_EQ(controller->latestWorkID, old) << "cancelAll leaves the identifier";
    const uint64_t current = ++controller->latestWorkID;
    EXPECT_FALSE(controller->isPresentationGateOpen(old));
    EXPECT_TRUE(controller->isPresentationGateOpen(current)) << "no gate task exists";

    Task<bool> refused = waitAtGate(controller, old);
    Task<bool> accepted = waitAtGate(controller, current);
    executor.runUntilIdle();
    EXPECT_FALSE(refused.value());
    EXPECT_TRUE(accepted.value());

    EXPECT_EQ(controller->invalidateWork(), current + 1);
    EXPECT_EQ(controller->latestWorkID, current + 1);
}

TEST_F(SuggestionWorkControllerTest, CancelledWaiterAnswersFalseWhenTheGateOpens)
{
    const uint64_t id = controller->startPresentationGate(20);
    Task<bool> waiter = waitAtGate(controller, id);
    executor.runUntilIdle();
    waiter.cancel();
    executor.advance(0.020);
    EXPECT_TRUE(controller->isPresentationGateOpen(id));
    EXPECT_FALSE(waiter.value());
}

TEST_F(SuggestionWorkControllerTest, StaleGenerationNeverRunsAndANewOneCancelsTheRunningOne)
{
    std::vector<std::string> log;
    const uint64_t stale = controller->startPresentationGate(0);
    const uint64_t current = controller->startPresentationGate(0);
    controller->startGeneration(stale, [&log]() -> Task<void> {
        log.push_back("stale ran");
        co_return;
    });
    executor.runUntilIdle();
    EXPECT_TRUE(log.empty());

    controller->startGeneration(current, [&log]() -> Task<void> {
        log.push_back("first started");
        try {
            co_await foundation::sleepFor(1.0);
            log.push_back("first finished");
        } catch (const foundation::CancellationError&) {
            log.push_back("first cancelled");
        }
    });
    executor.runUntilIdle();
    controller->startGeneration(current, [&log]() -> Task<void> {
        log.push_back("second ran");
        co_return;
    });
    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first started", "first cancelled", "second ran"}));
    EXPECT_TRUE(controller->isPresentationGateOpen(current)) << "an engine call leaves the gate alone";

    // cancelAll stops a generation that has not started yet.
    controller->startGeneration(current, [&log]() -> Task<void> {
        log.push_back("third ran");
        co_return;
    });
    controller->cancelAll();
    executor.runUntilIdle();
    EXPECT_EQ(log.back(), "second ran");
}

TEST_F(SuggestionWorkControllerTest, WorkIdentifierWrapsToZero)
{
    controller->latestWorkID = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(controller->startPresentationGate(0), 0U);
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isPresentationGateOpen(0));
    controller->latestWorkID = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(controller->invalidateWork(), 0U);
}

TEST_F(SuggestionWorkControllerTest, PendingGateHoldsTheControllerWeaklyAndARunningOperationStrongly)
{
    std::weak_ptr<SuggestionWorkController> watch = controller;
    controller->startPresentationGate(30);
    executor.runUntilIdle();
    controller.reset();
    EXPECT_TRUE(watch.expired());
    executor.advance(0.030);  // the gate finds no controller and does nothing

    controller = SuggestionWorkController::create();
    watch = controller;
    const uint64_t id = controller->startPresentationGate(0);
    bool finished = false;
    controller->startGeneration(id, [&finished]() -> Task<void> {
        co_await foundation::sleepFor(0.1);
        finished = true;
    });
    executor.runUntilIdle();
    controller.reset();
    EXPECT_FALSE(watch.expired()) << "the engine call keeps the controller until it finishes";
    executor.advance(0.1);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace quillora
