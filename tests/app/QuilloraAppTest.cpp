#include "app/composition/QuilloraApp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "support/MenuBarServicesFixture.h"
#include "support/SimulatedAppPlatform.h"

namespace quillora {
namespace {

// One other copy of the application, and what was done with the copies, in order.
struct RecordingApplicationInstances final : platform::ApplicationInstances {
    std::vector<platform::ApplicationInstance> runningInstances() override
    {
        journal.push_back("list");
        return {{.bundleIdentifier = "dev.quillora.app", .processIdentifier = 4711, .isTerminated = false},
                {.bundleIdentifier = "dev.quillora.app", .processIdentifier = ::getpid(), .isTerminated = false}};
    }
    bool terminate(const platform::ApplicationInstance& instance) override
    {
        journal.push_back("terminate " + std::to_string(instance.processIdentifier));
        return true;
    }
    bool forceTerminate(const platform::ApplicationInstance& instance) override
    {
        journal.push_back("force " + std::to_string(instance.processIdentifier));
        return true;
    }

    std::vector<std::string> journal;
};

TEST(QuilloraAppTest, InitRunsTheGuardWithTheBundleAndTheHarnessFlagBeforeTheDelegateExists)
{
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::string> bundleIdentifier;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{}, "dev.quillora.app", {"list", "terminate 4711", "list", "force 4711", "delegate"}},
        {{{"QUILLORA_TEST_HARNESS", "1"}}, "dev.quillora.app", {"delegate"}},
        {{}, std::nullopt, {"delegate"}},
        {{}, "dev.quillora.other", {"list", "delegate"}},
    };
    for (const Case& example : cases) {
        foundation::ProcessInfo::Override process({example.environment, {"quillora"}});
        RecordingApplicationInstances instances;
        std::vector<double> waits;
        platform::ApplicationBundle bundle;
        bundle.bundleIdentifier = example.bundleIdentifier;
        QuilloraApp app({.guard = {.instances = instances,
                                   .sleep = [&](double seconds) { waits.push_back(seconds); },
                                   .output = [](std::string_view) {}},
                         .makeDelegate =
                             [&] {
                                 instances.journal.push_back("delegate");
                                 return std::shared_ptr<AppDelegate>();
                             },
                         .bundle = bundle});
        EXPECT_EQ(instances.journal, example.expected) << example.bundleIdentifier.value_or("(none)");
    }
}

TEST(QuilloraAppTest, TheIndicatorAppliesOnlyWhenEveryConditionHolds)
{
    testing::MenuBarServicesFixture services;
    const FocusedInputSnapshot input{.caretRect = {100, 200, 2, 16}};
    const FocusSnapshot field{
        .bundleIdentifier = "com.apple.TextEdit", .capability = FocusCapability::supported(), .context = input};
    int statusAsked = 0;
    const auto status = [&](MenuBarStatusKind kind) {
        return [&statusAsked, kind] {
            ++statusAsked;
            return kind;
        };
    };

    struct Case {
        const char* name;
        std::optional<FocusSnapshot> snapshot;
        MenuBarStatusKind kind = MenuBarStatusKind::ready;
        bool globallyEnabled = true;
        bool appDisabled = false;
        bool applies = false;
        bool asksStatus = true;
    };
    FocusSnapshot unsupported = field;
    unsupported.capability = FocusCapability::unsupported("Not a text field.");
    FocusSnapshot noInput = field;
    noInput.context.reset();
    const std::vector<Case> cases{
        {.name = "all hold", .snapshot = field, .applies = true},
        {.name = "no snapshot", .snapshot = std::nullopt, .asksStatus = false},
        {.name = "off globally", .snapshot = field, .globallyEnabled = false, .asksStatus = false},
        {.name = "off for the application", .snapshot = field, .appDisabled = true, .asksStatus = false},
        {.name = "needs action", .snapshot = field, .kind = MenuBarStatusKind::needsAction},
        {.name = "working", .snapshot = field, .kind = MenuBarStatusKind::working},
        {.name = "unsupported field", .snapshot = unsupported},
        {.name = "no focused input", .snapshot = noInput},
    };
    for (const Case& example : cases) {
        services.settings.setGloballyEnabled(example.globallyEnabled);
        if (example.appDisabled) {
            services.settings.addDisabledApplication("com.apple.TextEdit", "TextEdit");
        } else {
            services.settings.removeDisabledApplication("com.apple.TextEdit");
        }
        statusAsked = 0;
        EXPECT_EQ(activationIndicatorApplies(example.snapshot, services.settings, status(example.kind)),
                  example.applies)
            << example.name;
        EXPECT_EQ(statusAsked, example.asksStatus ? 1 : 0) << example.name;
    }
}

std::vector<std::string> openWindowTitles(const platform::SimulatedWindowSystem& windows)
{
    std::vector<std::string> titles;
    for (const auto& window : windows.openWindows()) {
        titles.push_back(window->configuration().title);
    }
    return titles;
}

TEST(QuilloraAppTest, TheSceneIsMadeFromTheDelegatesServicesAndItsSettingsActionFollowsOnboarding)
{
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    const foundation::ProcessInfo::Override process({{}, {"quillora"}});
    testing::SimulatedAppPlatform platform(executor);
    std::optional<QuilloraApp> app;
    app.emplace(platform.appDependencies());
    const AppDelegate::Services& services = app->appDelegate()->services();
    const QuilloraScene scene = app->body();

    const MenuBarStatusSources label = scene.label();
    EXPECT_EQ(&label.suggestionSettings, services.suggestionSettings.get());
    EXPECT_EQ(&label.inputMonitoringGranted, &services.permissionManager->publishedInputMonitoringGranted());
    EXPECT_EQ(&label.runtimeState, &services.runtimeModel->publishedState());
    EXPECT_EQ(&label.foundationModelAvailability, &services.foundationModelAvailabilityService->state);

    const MenuBarContentServices content = scene.content();
    EXPECT_EQ(content.services.permissionManager, services.permissionManager);
    EXPECT_EQ(content.services.runtimeModel, services.runtimeModel);
    EXPECT_EQ(content.services.modelDownloadManager, services.modelDownloadManager);
    EXPECT_EQ(content.services.focusModel, services.focusModel);
    EXPECT_EQ(content.services.permissionGuidanceController, services.permissionGuidanceController);
    EXPECT_EQ(content.services.suggestionSettings, services.suggestionSettings);
    EXPECT_EQ(content.services.foundationModelAvailabilityService, services.foundationModelAvailabilityService);
    EXPECT_EQ(content.services.suggestionCoordinator, services.suggestionCoordinator);
    EXPECT_EQ(content.services.appUpdateManager, services.appUpdateManager);

    // Before onboarding the settings action opens onboarding; after it, the settings.
    content.onOpenSettings();
    EXPECT_EQ(openWindowTitles(platform.windowSystem), std::vector<std::string>{"Welcome to Quillora"});
    services.welcomeCoordinator->completeOnboarding();
    content.onOpenSettings();
    EXPECT_EQ(openWindowTitles(platform.windowSystem).back(), "Quillora Settings");
    // The environment goes on the executor while the platform it was built on is still there.
    app.reset();
    executor.runUntilIdle();
}

}  // namespace
}  // namespace quillora
