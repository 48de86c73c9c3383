#include "focus/ChromiumAXWakeService.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

using foundation::WallTime;
using platform::RunningApplication;

struct ChromiumAXWakeServiceTest : ::testing::Test {
    RunningApplication application(platform::ProcessIdentifier pid)
    {
        return *fixture.workspace.runningApplication(pid);
    }
    // A Chromium browser whose writes are refused and whose tree has no children.
    platform::ProcessIdentifier silentBrowser()
    {
        platform::SimulatedDesktop::ApplicationSpec spec;
        spec.name = "Chromium";
        spec.bundleIdentifier = "org.chromium.Chromium";
        spec.bundleLocation = "/Applications/Chromium.app";
        return fixture.desktop.launch(spec);
    }
    std::size_t writeCount() const { return fixture.accessibility.attributeWrites().size(); }

    testing::SimulatedDesktopFixture fixture;
    ChromiumAXWakeService service{fixture.accessibility, [](const RunningApplication&) { return false; }};
    WallTime start = WallTime::fromTimeIntervalSinceReferenceDate(1000);
};

TEST_F(ChromiumAXWakeServiceTest, LeavesOtherApplicationsAlone)
{
    const auto& textEdit = fixture.standard.textEdit;
    EXPECT_EQ(service.wakeIfNeeded(application(textEdit.process), fixture.handle(textEdit.textArea), start),
              (ChromiumAXWakeOutcome{false, false, false}));
    EXPECT_EQ(service.recordCount(), 0u);
    EXPECT_EQ(writeCount(), 0u);
}

TEST_F(ChromiumAXWakeServiceTest, WakesTheApplicationOnceItAnswers)
{
    const auto& chrome = fixture.standard.chrome;
    EXPECT_EQ(service.wakeIfNeeded(application(chrome.process), std::nullopt, start),
              (ChromiumAXWakeOutcome{true, true, true}));
    ASSERT_EQ(writeCount(), 1u);
    const auto& write = fixture.accessibility.attributeWrites()[0];
    EXPECT_EQ(write.element, fixture.desktop.applicationHandle(chrome.process));
    EXPECT_EQ(write.attribute, "AXManualAccessibility");
    EXPECT_TRUE(service.hasRecord(chrome.process));

    EXPECT_EQ(service.wakeIfNeeded(application(chrome.process), std::nullopt, start + 60),
              (ChromiumAXWakeOutcome{true, false, true}));
    EXPECT_EQ(writeCount(), 1u) << "an awake application is never asked again";
}

TEST_F(ChromiumAXWakeServiceTest, RetriesASilentApplicationAfterTheInterval)
{
    const platform::ProcessIdentifier pid = silentBrowser();
    EXPECT_EQ(service.wakeIfNeeded(application(pid), std::nullopt, start), (ChromiumAXWakeOutcome{true, true, false}));
    EXPECT_EQ(service.wakeIfNeeded(application(pid), std::nullopt, start + 5),
              (ChromiumAXWakeOutcome{true, false, false}));
    EXPECT_EQ(writeCount(), 1u);
    EXPECT_EQ(service.wakeIfNeeded(application(pid), std::nullopt, start + 10),
              (ChromiumAXWakeOutcome{true, true, false}));
    EXPECT_EQ(writeCount(), 2u);
}

TEST_F(ChromiumAXWakeServiceTest, AsksEachFocusedElementOfItsOwnProcess)
{
    const auto& chrome = fixture.standard.chrome;
    const RunningApplication browser = application(chrome.process);
    service.wakeIfNeeded(browser, fixture.handle(chrome.textArea), start);
    EXPECT_EQ(writeCount(), 2u) << "the application element and the focused element";

    service.wakeIfNeeded(browser, fixture.handle(chrome.textArea), start + 5);
    EXPECT_EQ(writeCount(), 2u);
    service.wakeIfNeeded(browser, fixture.handle(chrome.webArea), start + 6);
    EXPECT_EQ(writeCount(), 3u) << "another element at once";
    service.wakeIfNeeded(browser, fixture.handle(chrome.webArea), start + 16);
    EXPECT_EQ(writeCount(), 4u) << "the same element again after the interval";
    service.wakeIfNeeded(browser, fixture.handle(fixture.standard.textEdit.textArea), start + 17);
    EXPECT_EQ(writeCount(), 4u) << "an element of another process is never asked";
}

TEST_F(ChromiumAXWakeServiceTest, KeepsAtMostTheNewestRecords)
{
    service.maxTrackedProcesses = 3;
    const platform::ProcessIdentifier first = silentBrowser();
    const platform::ProcessIdentifier second = silentBrowser();
    const platform::ProcessIdentifier third = silentBrowser();
    const platform::ProcessIdentifier fourth = silentBrowser();
    service.wakeIfNeeded(application(first), std::nullopt, start + 1);
    service.wakeIfNeeded(application(second), std::nullopt, start);
    service.wakeIfNeeded(application(third), std::nullopt, start + 2);
    // A later retry refreshes the first one's activity.
    service.wakeIfNeeded(application(first), std::nullopt, start + 20);
    service.wakeIfNeeded(application(fourth), std::nullopt, start + 21);
    EXPECT_EQ(service.recordCount(), 3u);
    EXPECT_FALSE(service.hasRecord(second));
    EXPECT_TRUE(service.hasRecord(first));
    EXPECT_TRUE(service.hasRecord(fourth));
}

}  // namespace
}  // namespace quillora
