#include "engines/FoundationModelAvailabilityService.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engines/SystemFoundationModelAvailabilityProvider.h"
#include "foundation/Subscription.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"

namespace quillora::testing {
namespace {

using platform::OnDeviceModelAvailability;
using platform::ScriptedOnDeviceLanguageModel;
using Reason = OnDeviceModelAvailability::UnavailableReason;
using State = FoundationModelAvailabilityState;

const State kTurnedOff = State::unavailable("The system model is turned off in the desktop's settings.");
const State kPreparing = State::unavailable("The on-device system model is still preparing or downloading.");

// The service over the scripted model installed as the system's, with every state it
// publishes after the one it starts with, and the thread each came on.
struct ServiceRig {
    ServiceRig(
        OnDeviceModelAvailability initial = OnDeviceModelAvailability::unavailable(Reason::appleIntelligenceNotEnabled))
        : model(std::make_shared<ScriptedOnDeviceLanguageModel>(std::move(initial)))
    {
        service = FoundationModelAvailabilityService::make();
        subscription = service->state.publisher().sink([this](const State& state) {
            if (subscribed) {
                published.push_back(state);
                onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
                if (onPublished) {
                    onPublished(state);
                }
            }
        });
        subscribed = true;
    }

    // Changes the availability and lets every notification and delivery that follows happen.
    void change(OnDeviceModelAvailability availability)
    {
        model->setAvailability(std::move(availability));
        settle();
    }
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            model->waitForNotifications();
            executor.runUntilIdle();
        }
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<ScriptedOnDeviceLanguageModel> model;
    platform::OnDeviceLanguageModel::Install install{*model};
    std::shared_ptr<FoundationModelAvailabilityService> service;
    std::vector<State> published;
    std::function<void(const State&)> onPublished;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool onMainThread = true;
    bool subscribed = false;
    foundation::Subscription subscription;
};

TEST(FoundationModelAvailabilityServiceTest, WithoutASystemModelTheServiceReportsTheUnsupportedSystem)
{
    foundation::VirtualTimeExecutor executor;
    ASSERT_EQ(platform::systemOnDeviceLanguageModel(), nullptr);
    const auto service = FoundationModelAvailabilityService::make();
    const std::string text = "No on-device system model on Linux.";
    EXPECT_EQ(service->state.value(), State::unavailable(text));
    EXPECT_EQ(service->state.value().message(), text);
    EXPECT_FALSE(service->observationTask());
    EXPECT_EQ(service->provider()->refreshedState(), State::unavailable(text));
    EXPECT_EQ(dynamic_cast<SystemFoundationModelAvailabilityProvider*>(service->provider().get()), nullptr);
}

TEST(FoundationModelAvailabilityServiceTest, TheSystemModelIsMadeForGeneralUseWithPermissiveGuardrails)
{
    ServiceRig rig;
    const auto* provider = dynamic_cast<SystemFoundationModelAvailabilityProvider*>(rig.service->provider().get());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->model(), rig.model);
    EXPECT_EQ(rig.model->configurations(),
              (std::vector<std::pair<platform::OnDeviceModelUseCase, platform::OnDeviceModelGuardrails>>{
                  {platform::OnDeviceModelUseCase::general,
                   platform::OnDeviceModelGuardrails::permissiveContentTransformations}}));
    EXPECT_TRUE(rig.service->observationTask());
}

TEST(FoundationModelAvailabilityServiceTest, EachAvailabilityHasItsStateAndTheServiceStartsWithIt)
{
    struct Case {
        OnDeviceModelAvailability availability;
        State state;
    };
    const std::vector<Case> cases{
        {OnDeviceModelAvailability::available(), State::available()},
        {OnDeviceModelAvailability::unavailable(Reason::deviceNotEligible),
         State::unavailable("This computer is not eligible for the system model.")},
        {OnDeviceModelAvailability::unavailable(Reason::appleIntelligenceNotEnabled), kTurnedOff},
        {OnDeviceModelAvailability::unavailable(Reason::modelNotReady), kPreparing},
        {OnDeviceModelAvailability::unavailable(Reason::other, "regionRestricted"),
         State::unavailable("The on-device system model is unavailable for an unknown reason.")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.state.message());
        ServiceRig rig(testCase.availability);
        EXPECT_EQ(rig.service->state.value(), testCase.state);
        EXPECT_EQ(rig.service->provider()->refreshedState(), testCase.state);
    }
    EXPECT_EQ(State::available().message(), "The system model is available.");
}

TEST(FoundationModelAvailabilityServiceTest, SwitchingTheFeatureOnIsFollowedOneDeliveryPerChangeOnTheMainThread)
{
    ServiceRig rig;
    rig.settle();
    // Nothing is delivered before the first change.
    EXPECT_TRUE(rig.published.empty());
    EXPECT_EQ(rig.model->pendingObserverCount(), 1U);

    rig.change(OnDeviceModelAvailability::unavailable(Reason::modelNotReady));
    EXPECT_EQ(rig.published, std::vector<State>{kPreparing});
    rig.change(OnDeviceModelAvailability::available());
    EXPECT_EQ(rig.published, (std::vector<State>{kPreparing, State::available()}));
    EXPECT_EQ(rig.service->state.value(), State::available());
    EXPECT_TRUE(rig.onMainThread);
    EXPECT_EQ(rig.model->pendingObserverCount(), 1U);
}

TEST(FoundationModelAvailabilityServiceTest, AChangeMadeWhileAStateIsDeliveredIsDeliveredToo)
{
    ServiceRig rig;
    rig.onPublished = [&](const State& state) {
        if (state == kPreparing) {
            // No observation is registered at this moment.
            rig.model->setAvailability(OnDeviceModelAvailability::available());
        }
    };
    rig.change(OnDeviceModelAvailability::unavailable(Reason::modelNotReady));
    EXPECT_EQ(rig.published, (std::vector<State>{kPreparing, State::available()}));
    EXPECT_EQ(rig.service->state.value(), State::available());
}

TEST(FoundationModelAvailabilityServiceTest, TheObservationEndsWhenCancelledOrWhenTheProviderIsGone)
{
    {
        ServiceRig rig;
        rig.settle();
        rig.service->observationTask()->cancel();
        rig.settle();
        EXPECT_TRUE(rig.service->observationTask()->isFinished());
        rig.change(OnDeviceModelAvailability::available());
        EXPECT_TRUE(rig.published.empty());
    }
    {
        foundation::VirtualTimeExecutor executor;
        auto model = std::make_shared<ScriptedOnDeviceLanguageModel>();
        auto provider = std::make_shared<SystemFoundationModelAvailabilityProvider>(model);
        std::vector<State> delivered;
        const std::optional<foundation::Task<void>> task =
            provider->observe([&](State state) { delivered.push_back(std::move(state)); });
        ASSERT_TRUE(task);
        executor.runUntilIdle();
        provider.reset();
        model->setAvailability(OnDeviceModelAvailability::unavailable(Reason::modelNotReady));
        model->waitForNotifications();
        executor.runUntilIdle();
        EXPECT_TRUE(task->isFinished());
        EXPECT_TRUE(delivered.empty());
    }
}

}  // namespace
}  // namespace quillora::testing
