#include "app/AppUpdateManager.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedSoftwareUpdater.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using platform::ApplicationBundle;
using platform::BundleInfoValue;

constexpr const char* validKey = "uEqSC9mrmsK8ORvICTz6Rnd0gtdF2yCkYKz2/IaeKzI=";

ApplicationBundle bundleWith(std::optional<BundleInfoValue> feed, std::optional<BundleInfoValue> key)
{
    ApplicationBundle bundle;
    if (feed) {
        bundle.infoDictionary.emplace("SUFeedURL", *feed);
    }
    if (key) {
        bundle.infoDictionary.emplace("SUPublicEDKey", *key);
    }
    bundle.infoDictionary.emplace(std::string(ApplicationBundle::releaseNotesBaseURLKey),
                                  std::string("https://updates.example.com/release-notes"));
    return bundle;
}

class AppUpdateManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<AppUpdateManager> makeManager(ApplicationBundle bundle)
    {
        return AppUpdateManager::create({.updater = updater_,
                                         .application = application_,
                                         .alerts = alerts_,
                                         .bundle = std::move(bundle),
                                         .output = [this](std::string_view line) { lines_.emplace_back(line); }});
    }
    std::shared_ptr<AppUpdateManager> makeConfiguredManager()
    {
        return makeManager(bundleWith(std::string("https://updates.example.com/appcast.xml"), std::string(validKey)));
    }

    foundation::VirtualTimeExecutor executor_;
    platform::ScriptedSoftwareUpdater updater_;
    platform::SimulatedApplicationObject application_;
    platform::ScriptedModalAlerts alerts_;
    std::vector<std::string> lines_;
};

// For its scope the process looks launched with "-quillora-debug" outside the test harness.
struct DebugLaunch {
    foundation::ProcessInfo::Override process{foundation::ProcessInfo({}, {"quillora", "-quillora-debug"})};
};

TEST_F(AppUpdateManagerTest, ConfigurationChecks)
{
    const std::string feedMessage = "[AppUpdateManager] Missing or invalid SUFeedURL.";
    const std::string keyMessage = "[AppUpdateManager] SUPublicEDKey is missing or still using the placeholder value.";
    // What the user reads, in the Settings window and the menu alike.
    const std::string instead = " Get a newer version the way you got this one; a build from source is updated by "
                                "updating the source and building it again.";
    const std::string noFeed =
        "This build has no update feed configured, so Quillora cannot check for updates." + instead;
    const std::string noKey =
        "This build has no key to verify updates with, so Quillora does not check for them." + instead;
    struct Case {
        const char* name;
        std::optional<BundleInfoValue> feed;
        std::optional<BundleInfoValue> key;
        std::optional<std::string> message;
    };
    const std::string feed = "https://updates.example.com/appcast.xml";
    const std::vector<Case> cases = {
        {"complete", feed, std::string(validKey), std::nullopt},
        {"feed with blanks and a line feed", "  " + feed + "\n", std::string(validKey), std::nullopt},
        {"missing feed", std::nullopt, std::string(validKey), feedMessage},
        {"empty feed", std::string(" \n"), std::string(validKey), feedMessage},
        {"feed that is not text", std::int64_t{42}, std::string(validKey), feedMessage},
        {"feed that is no URL", std::string("not a url"), std::string(validKey), feedMessage},
        {"missing key", feed, std::nullopt, keyMessage},
        {"template key", feed, std::string("REPLACE_WITH_GENERATED_SPARKLE_PUBLIC_ED_KEY"), keyMessage},
        {"template key with blanks", feed, std::string(" REPLACE_WITH_GENERATED_SPARKLE_PUBLIC_ED_KEY\n"), keyMessage},
    };
    DebugLaunch debug;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        lines_.clear();
        const auto manager = makeManager(bundleWith(testCase.feed, testCase.key));
        EXPECT_EQ(manager->isConfigurationComplete(), !testCase.message.has_value());
        EXPECT_EQ(lines_, testCase.message ? std::vector<std::string>{*testCase.message} : std::vector<std::string>{});
        const std::optional<std::string> reason = !testCase.message                  ? std::nullopt
                                                  : *testCase.message == feedMessage ? std::optional(noFeed)
                                                                                     : std::optional(noKey);
        EXPECT_EQ(manager->unavailableReason(), reason);
    }
}

TEST_F(AppUpdateManagerTest, IncompleteConfigurationLeavesTheUpdaterOff)
{
    DebugLaunch debug;
    const auto manager = makeManager(bundleWith(std::nullopt, std::string(validKey)));
    manager->start();
    executor_.runUntilIdle();
    EXPECT_EQ(lines_, (std::vector<std::string>{
                          "[AppUpdateManager] Missing or invalid SUFeedURL.",
                          "[AppUpdateManager] Updates not started because the updater configuration is incomplete.",
                      }));
    EXPECT_FALSE(manager->isStarted());
    EXPECT_FALSE(manager->isUpdaterReady().value());
    EXPECT_EQ(updater_.startCount(), 0);
    EXPECT_EQ(updater_.observerCount(), 0u);
}

TEST_F(AppUpdateManagerTest, StartsOnceAndMirrorsCanCheckFromAnyThread)
{
    DebugLaunch debug;
    const auto manager = makeConfiguredManager();
    EXPECT_FALSE(manager->canCheckForUpdates().value());
    manager->start();
    manager->start();
    EXPECT_EQ(updater_.startCount(), 1);
    EXPECT_TRUE(manager->isUpdaterReady().value());
    EXPECT_EQ(lines_, (std::vector<std::string>{"[AppUpdateManager] Updater started."}));
    // The initial report reaches the manager through the main executor.
    EXPECT_FALSE(manager->canCheckForUpdates().value());
    executor_.runUntilIdle();
    EXPECT_TRUE(manager->canCheckForUpdates().value());

    updater_.setCanCheckForUpdates(false);
    executor_.runUntilIdle();
    EXPECT_FALSE(manager->canCheckForUpdates().value());

    std::thread worker([this] { updater_.setCanCheckForUpdates(true); });
    worker.join();
    EXPECT_FALSE(manager->canCheckForUpdates().value());
    executor_.runUntilIdle();
    EXPECT_TRUE(manager->canCheckForUpdates().value());
}

TEST_F(AppUpdateManagerTest, ReportsAfterTheManagerIsGoneChangeNothing)
{
    auto manager = makeConfiguredManager();
    manager->start();
    updater_.setCanCheckForUpdates(false);
    manager.reset();
    EXPECT_EQ(updater_.observerCount(), 0u);
    executor_.runUntilIdle();
}

TEST_F(AppUpdateManagerTest, ManualCheckClosesThePopupWaitsAndActivates)
{
    const auto manager = makeConfiguredManager();
    manager->start();
    executor_.runUntilIdle();
    application_.setWindows({{1, "QuilloraSettingsWindow", true},
                             {2, "NSStatusItemPopup", false},
                             {3, "QuilloraStatusItemPopup", true},
                             {4, "QuilloraStatusItemPopup", true}});

    const auto task = manager->checkForUpdatesManually();
    executor_.runUntilIdle();
    EXPECT_EQ(application_.journal(), (std::vector<std::string>{"order out 3"}));
    executor_.advance(0.119);
    EXPECT_EQ(application_.activationCount(), 0);
    EXPECT_EQ(updater_.checkCount(), 0);
    executor_.advance(0.001);
    EXPECT_EQ(application_.journal(), (std::vector<std::string>{"order out 3", "activate"}));
    EXPECT_EQ(updater_.checkCount(), 1);
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(AppUpdateManagerTest, ManualCheckThatCannotRunShowsWhy)
{
    struct Case {
        const char* name;
        bool started;
        std::optional<BundleInfoValue> feed;
        std::string logLine;
        platform::ModalAlert alert;
    };
    const std::string feed = "https://updates.example.com/appcast.xml";
    const std::vector<Case> cases = {
        {"before the start",
         false,
         feed,
         "[AppUpdateManager] Manual update check requested before the updater started.",
         {"Updates Unavailable", "Quillora has not started its updater yet. Try again in a moment.", {"OK"}}},
        {"in a build without a feed",
         false,
         std::nullopt,
         "[AppUpdateManager] Manual update check requested before the updater started.",
         {"Updates Unavailable",
          "This build has no update feed configured, so Quillora cannot check for updates. Get a newer version the way "
          "you got this one; a build from source is updated by updating the source and building it again.",
          {"OK"}}},
        {"while checking or installing",
         true,
         feed,
         "[AppUpdateManager] Manual update check ignored because the updater is already checking or installing.",
         {"Update Check In Progress", "Quillora is already checking for updates or installing an update.", {"OK"}}},
    };
    DebugLaunch debug;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::ScriptedModalAlerts alerts;
        lines_.clear();
        const auto manager =
            AppUpdateManager::create({.updater = updater_,
                                      .application = application_,
                                      .alerts = alerts,
                                      .bundle = bundleWith(testCase.feed, std::string(validKey)),
                                      .output = [this](std::string_view line) { lines_.emplace_back(line); }});
        if (testCase.started) {
            manager->start();
            updater_.setCanCheckForUpdates(false);
        }
        lines_.clear();
        const int checksBefore = updater_.checkCount();
        const auto task = manager->checkForUpdatesManually();
        executor_.advance(0.12);
        EXPECT_EQ(lines_, std::vector<std::string>{testCase.logLine});
        ASSERT_EQ(alerts.alerts().size(), 1u);
        EXPECT_EQ(alerts.alerts().front(), testCase.alert);
        EXPECT_FALSE(task.isFinished());
        alerts.dismiss(0);
        executor_.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        EXPECT_EQ(updater_.checkCount(), checksBefore);
        updater_.setCanCheckForUpdates(true);
    }
}

TEST_F(AppUpdateManagerTest, ReleaseNotesURL)
{
    const auto manager = makeConfiguredManager();
    const std::string base = "https://updates.example.com/release-notes/";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.4.2", "v1.4.2.txt"},
        {"v2.0 beta", "v2.0.txt"},
        {"V3", "vV3.txt"},
        {"", "v.txt"},
        {" 1.4.2\n", "v1.4.2.txt"},
        {"1.0/../admin", "v1.0%2F..%2Fadmin.txt"},
        {"1?x=1#top", "v1%3Fx=1%23top.txt"},
    };
    for (const auto& [version, file] : cases) {
        EXPECT_EQ(manager->releaseNotesURL(version), base + file) << version;
    }
}

TEST_F(AppUpdateManagerTest, LinesOnlyWithTheDebugArgument)
{
    foundation::ProcessInfo::Override plain(foundation::ProcessInfo({}, {"quillora"}));
    auto manager = makeConfiguredManager();
    manager->log("visible?");
    manager->start();
    manager->updaterDelegate()->updaterWillRelaunchApplication();
    EXPECT_TRUE(lines_.empty());
    {
        DebugLaunch debug;
        manager->log("token=abc123secret");
        manager->updaterDelegate()->updaterWillRelaunchApplication();
        EXPECT_EQ(lines_, (std::vector<std::string>{
                              "[AppUpdateManager] token=<redacted>",
                              "[QuilloraSparkleUpdaterDelegate] Preparing for the relaunch after the update.",
                          }));
    }
    {
        foundation::ProcessInfo::Override harness(
            foundation::ProcessInfo({{"XCTestConfigurationFilePath", "x"}}, {"quillora", "-quillora-debug"}));
        manager->log("hidden");
        EXPECT_EQ(lines_.size(), 2u);
    }
}

}  // namespace
}  // namespace quillora
