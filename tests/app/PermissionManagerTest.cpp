#include "app/PermissionManager.h"

#include "platform/sim/InMemoryUserDefaults.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using Kind = QuilloraPermissionKind;

// The listen-event and screen-capture checks, answered by the test; `onCheck` runs inside
// each check.
struct ScriptedEventTaps final : platform::EventTaps {
    std::unique_ptr<platform::EventTap> createSessionTap(platform::EventMask, platform::EventTapOptions,
                                                         Callback) override
    {
        return nullptr;
    }
    bool preflightListenEventAccess() override
    {
        if (onCheck) {
            onCheck();
        }
        return granted;
    }
    bool requestListenEventAccess() override { return granted; }
    std::vector<platform::KeyChord> holdKeyChords(const std::vector<platform::KeyChord>&) override { return {}; }
    std::vector<platform::KeyChord> probeKeyChords(const std::vector<platform::KeyChord>&) override { return {}; }

    bool granted = false;
    std::function<void()> onCheck;
};

struct ScriptedScreenCapture final : platform::ScreenCapture {
    bool hasScreenCaptureAccess() override
    {
        if (onCheck) {
            onCheck();
        }
        return granted;
    }
    bool requestScreenCaptureAccess() override { return granted; }
    void shareableContent(platform::ShareableContentCompletion completion) override
    {
        completion(std::nullopt, std::nullopt);
    }
    void captureImage(const platform::ShareableWindow&, const foundation::Rect&, std::int64_t, std::int64_t,
                      platform::CaptureImageCompletion completion) override
    {
        completion(std::nullopt, std::nullopt);
    }

    bool granted = false;
    std::function<void()> onCheck;
};

TEST(QuilloraPermissionKindTest, RawValuesKeysAndSettingsLinks)
{
    struct Case {
        Kind kind;
        std::string_view rawValue;
        std::string_view key;
    };
    const std::vector<Case> cases = {
        {Kind::accessibility, "Privacy_Accessibility", "quilloraAccessibilityGrantedEver"},
        {Kind::inputMonitoring, "Privacy_ListenEvent", "quilloraInputMonitoringGrantedEver"},
        {Kind::screenRecording, "Privacy_ScreenCapture", "quilloraScreenRecordingGrantedEver"},
    };
    ASSERT_EQ(allCases<Kind>.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(allCases<Kind>[index], cases[index].kind);
        EXPECT_EQ(toRawValue(cases[index].kind), cases[index].rawValue);
        EXPECT_EQ(grantedEverKey(cases[index].kind), cases[index].key);
        EXPECT_EQ(fromRawValue<Kind>(cases[index].rawValue), cases[index].kind);
    }
    EXPECT_EQ(privacySettingsURL(Kind::inputMonitoring),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
    for (const std::string_view other : {"privacy_listenevent", "Privacy_ListenEvent ", "", "ListenEvent"}) {
        EXPECT_EQ(fromRawValue<Kind>(other), std::nullopt) << other;
    }
}

class PermissionManagerTest : public ::testing::Test {
protected:
    PermissionManagerTest() { desktop.accessibility.setTrusted(false); }

    std::shared_ptr<PermissionManager> makeManager()
    {
        return PermissionManager::create({desktop.accessibility, eventTaps, screenCapture}, standardDefaults);
    }

    // Every value each flag publishes, the current one on subscription included.
    struct Journal {
        std::vector<bool> accessibility, inputMonitoring, screenRecording;
        foundation::SubscriptionBag subscriptions;
    };
    static void record(const PermissionManager& manager, Journal& journal)
    {
        journal.subscriptions.insert(manager.accessibilityGranted().publisher().sink(
            [&](bool value) { journal.accessibility.push_back(value); }));
        journal.subscriptions.insert(manager.inputMonitoringGrantedPublisher().sink(
            [&](bool value) { journal.inputMonitoring.push_back(value); }));
        journal.subscriptions.insert(manager.screenRecordingGrantedPublisher().sink(
            [&](bool value) { journal.screenRecording.push_back(value); }));
    }

    testing::SimulatedDesktopFixture desktop;
    foundation::MainExecutor::Scope scope{desktop.executor};
    ScriptedEventTaps eventTaps;
    ScriptedScreenCapture screenCapture;
    platform::InMemoryUserDefaults standardDefaults;
};

TEST_F(PermissionManagerTest, HoldsTheChecksAtOnceAndPublishesOnlyChanges)
{
    eventTaps.granted = true;
    const auto manager = makeManager();
    EXPECT_FALSE(manager->accessibilityGranted().value());
    EXPECT_TRUE(manager->inputMonitoringGranted());
    EXPECT_FALSE(manager->screenRecordingGranted());

    Journal journal;
    record(*manager, journal);
    manager->refresh();
    desktop.executor.advance(10);
    EXPECT_EQ(journal.inputMonitoring, (std::vector<bool>{true}));
    EXPECT_EQ(journal.screenRecording, (std::vector<bool>{false}));

    // A grant shows within one poll interval, once.
    screenCapture.granted = true;
    desktop.executor.advance(PermissionManager::pollInterval);
    EXPECT_EQ(journal.screenRecording, (std::vector<bool>{false, true}));
    desktop.executor.advance(10);
    EXPECT_EQ(journal.screenRecording, (std::vector<bool>{false, true}));
    EXPECT_EQ(journal.accessibility, (std::vector<bool>{false}));
}

TEST_F(PermissionManagerTest, ATrustChangeFromAnotherThreadRefreshesOnTheMainExecutorAtOnce)
{
    const auto manager = makeManager();
    Journal journal;
    record(*manager, journal);
    const double start = desktop.executor.uptime();
    std::thread([&] { desktop.accessibility.setTrusted(true); }).join();
    EXPECT_EQ(journal.accessibility, (std::vector<bool>{false}));  // nothing inside the notice's thread
    desktop.executor.runUntilIdle();
    EXPECT_EQ(journal.accessibility, (std::vector<bool>{false, true}));
    EXPECT_EQ(desktop.executor.uptime(), start);
}

TEST_F(PermissionManagerTest, AsksTheChecksInOrderAndPublishesInTheSameOrder)
{
    // Each check grants the one asked before it: asked in the right order, a refresh sees
    // none of these grants.
    eventTaps.onCheck = [&] { desktop.accessibility.setTrusted(true); };
    screenCapture.onCheck = [&] { eventTaps.granted = true; };
    const auto manager = makeManager();
    EXPECT_FALSE(manager->isGranted(Kind::accessibility));
    EXPECT_FALSE(manager->isGranted(Kind::inputMonitoring));

    eventTaps.onCheck = nullptr;
    screenCapture.onCheck = nullptr;
    screenCapture.granted = true;
    std::vector<std::string> order;
    foundation::SubscriptionBag subscriptions;
    subscriptions.insert(
        manager->accessibilityGranted().publisher().dropFirst().sink([&](bool) { order.push_back("accessibility"); }));
    subscriptions.insert(
        manager->inputMonitoringGrantedPublisher().dropFirst().sink([&](bool) { order.push_back("inputMonitoring"); }));
    subscriptions.insert(
        manager->screenRecordingGrantedPublisher().dropFirst().sink([&](bool) { order.push_back("screenRecording"); }));
    manager->refresh();
    EXPECT_EQ(order, (std::vector<std::string>{"accessibility", "inputMonitoring", "screenRecording"}));
}

TEST_F(PermissionManagerTest, AGrantLostAgainNeedsReapprovalAndOnlyTheRequiredOnesCount)
{
    desktop.accessibility.setTrusted(true);
    eventTaps.granted = true;
    const auto manager = makeManager();
    EXPECT_TRUE(manager->areRequiredPermissionsGranted());  // without Screen Recording
    EXPECT_FALSE(manager->requiresReapproval(Kind::screenRecording));
    EXPECT_EQ(standardDefaults.boolValue("quilloraAccessibilityGrantedEver"), true);
    EXPECT_EQ(standardDefaults.boolValue("quilloraScreenRecordingGrantedEver"), std::nullopt);

    desktop.accessibility.setTrusted(false);
    desktop.executor.runUntilIdle();
    EXPECT_FALSE(manager->accessibilityGranted().value());
    EXPECT_EQ(standardDefaults.boolValue("quilloraAccessibilityGrantedEver"), true);
    EXPECT_TRUE(manager->requiresReapproval(Kind::accessibility));
    EXPECT_FALSE(manager->requiresReapproval(Kind::inputMonitoring));
    EXPECT_FALSE(manager->areRequiredPermissionsGranted());
}

TEST_F(PermissionManagerTest, AReleasedManagerRunsNoTimerAndNoTask)
{
    auto manager = makeManager();
    std::weak_ptr<PermissionManager> weak = manager;
    manager.reset();
    EXPECT_TRUE(weak.expired());
    desktop.accessibility.setTrusted(true);
    EXPECT_FALSE(desktop.executor.advanceToNextTimer());
    desktop.executor.runUntilIdle();
}

}  // namespace
}  // namespace quillora
