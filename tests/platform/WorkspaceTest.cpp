#include "platform/sim/SimulatedWorkspace.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;

std::vector<std::string> ownersFrontToBack(SimulatedDesktopFixture& fixture)
{
    std::vector<std::string> owners;
    const std::vector<WindowListEntry> entries = *fixture.windowList.onScreenWindows();
    for (const WindowListEntry& entry : entries) {
        owners.push_back(*fixture.workspace.runningApplication(entry.ownerProcessIdentifier)->localizedName +
                         (entry.isActive ? " (active)" : ""));
    }
    return owners;
}

TEST(WorkspaceTest, ActivationChangesTheFrontmostApplicationNotifiesOnceAfterTheCallAndMovesTheFocus)
{
    SimulatedDesktopFixture fixture;
    const auto& standard = fixture.standard;
    std::vector<RunningApplication> activations;
    const foundation::Subscription subscription = fixture.workspace.didActivateApplication().sink(
        [&](const RunningApplication& application) { activations.push_back(application); });
    EXPECT_EQ(fixture.workspace.frontmostApplication()->bundleIdentifier, "com.apple.TextEdit");
    EXPECT_EQ(ownersFrontToBack(fixture),
              (std::vector<std::string>{"TextEdit (active)", "Google Chrome", "Calendar", "WeChat", "Safari"}));

    ASSERT_TRUE(fixture.desktop.activate(standard.calendar.process));
    EXPECT_TRUE(activations.empty()) << "the notice comes after the call";
    fixture.executor.runUntilIdle();
    const RunningApplication calendar{"Calendar", "com.apple.iCal", standard.calendar.process,
                                      "/System/Applications/Calendar.app", ActivationPolicy::regular};
    EXPECT_EQ(activations, std::vector<RunningApplication>{calendar});
    EXPECT_EQ(fixture.workspace.frontmostApplication(), calendar);
    const auto focused =
        fixture.accessibility.attributeValue(fixture.accessibility.systemWideElement(), "AXFocusedUIElement");
    ASSERT_TRUE(focused.ok());
    EXPECT_EQ(*focused, AccessibilityValue(fixture.handle(standard.calendar.titleField)));
    EXPECT_EQ(ownersFrontToBack(fixture),
              (std::vector<std::string>{"Calendar (active)", "TextEdit", "Google Chrome", "WeChat", "Safari"}));

    fixture.workspace.wakeFromSleep();
    int wakes = 0;
    const foundation::Subscription wakeSubscription =
        fixture.workspace.didWake().sink([&](std::monostate) { ++wakes; });
    fixture.executor.runUntilIdle();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(activations.size(), 1U);
}

TEST(WorkspaceTest, ApplicationsOfOneBundleIdentifierComeBackInLaunchOrderWithTheirPolicies)
{
    SimulatedDesktopFixture fixture;
    const auto launch = [&](ActivationPolicy policy) {
        SimulatedDesktop::ApplicationSpec spec;
        spec.name = "System Settings";
        spec.bundleIdentifier = "com.apple.systempreferences";
        spec.activationPolicy = policy;
        return fixture.desktop.launch(spec);
    };
    const ProcessIdentifier first = launch(ActivationPolicy::prohibited);
    const ProcessIdentifier second = launch(ActivationPolicy::regular);

    const std::vector<RunningApplication> found = fixture.workspace.runningApplications("com.apple.systempreferences");
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].processIdentifier, first);
    EXPECT_EQ(found[0].activationPolicy, ActivationPolicy::prohibited);
    EXPECT_EQ(found[1].processIdentifier, second);
    EXPECT_EQ(found[1].activationPolicy, ActivationPolicy::regular);
    EXPECT_EQ(found[1].bundleLocation, std::nullopt);
    EXPECT_EQ(fixture.workspace.runningApplications().size(), 7U);
    EXPECT_TRUE(fixture.workspace.runningApplications("com.example.none").empty());
}

TEST(WorkspaceTest, AQuitApplicationLeavesTheListsAndItsElementsFail)
{
    SimulatedDesktopFixture fixture;
    const auto& standard = fixture.standard;
    SimulatedDesktop::ApplicationSpec stubborn;
    stubborn.bundleIdentifier = "dev.quillora.app";
    stubborn.ignoresTerminateRequests = true;
    const ProcessIdentifier duplicate = fixture.desktop.launch(stubborn);

    EXPECT_TRUE(fixture.workspace.terminate(standard.textEdit.process));
    EXPECT_TRUE(fixture.workspace.terminate(duplicate));
    EXPECT_TRUE(fixture.workspace.runningApplication(duplicate)) << "it ignores a polite request";
    EXPECT_TRUE(fixture.workspace.forceTerminate(duplicate));
    EXPECT_FALSE(fixture.workspace.terminate(duplicate)) << "nothing left to ask";
    EXPECT_EQ(fixture.workspace.terminationRequests(),
              (std::vector<SimulatedWorkspace::TerminationRequest>{
                  {standard.textEdit.process, false}, {duplicate, false}, {duplicate, true}, {duplicate, false}}));

    EXPECT_EQ(fixture.workspace.runningApplication(standard.textEdit.process), std::nullopt);
    EXPECT_EQ(fixture.workspace.runningApplication(duplicate), std::nullopt);
    EXPECT_EQ(fixture.workspace.runningApplications().size(), 4U);
    EXPECT_EQ(fixture.workspace.frontmostApplication()->localizedName, "Google Chrome")
        << "the owner of the frontmost remaining window";
    const std::vector<WindowListEntry> entries = *fixture.windowList.onScreenWindows();
    for (const WindowListEntry& entry : entries) {
        EXPECT_NE(entry.ownerProcessIdentifier, standard.textEdit.process);
    }
    EXPECT_EQ(fixture.read(standard.textEdit.textArea, "AXValue").error(), AccessibilityError::invalidElement);
}

TEST(WorkspaceTest, WindowListEntriesCarryTheWindowsAndCanLackValuesOrFail)
{
    SimulatedDesktopFixture fixture;
    const auto& textEdit = fixture.standard.textEdit;
    const WindowListEntry front = fixture.windowList.onScreenWindows()->front();
    EXPECT_EQ(front.ownerProcessIdentifier, textEdit.process);
    EXPECT_EQ(front.layer, 0);
    EXPECT_EQ(front.bounds, (WindowListBounds{80, 60, 720, 520}));
    EXPECT_EQ(front.title, "Untitled");
    EXPECT_TRUE(front.isOnScreen);
    EXPECT_EQ(front.number, fixture.desktop.element(textEdit.window).window->number);

    fixture.windowList.setListedBounds(textEdit.window, {80, 60, 720, std::nullopt});
    EXPECT_EQ(fixture.windowList.onScreenWindows()->front().bounds.height, std::nullopt);

    const SimulatedDesktop::ElementId hidden =
        fixture.desktop.addWindow(textEdit.process, {"Hidden", {0, 0, 10, 10}, 0, false});
    fixture.desktop.addWindow(textEdit.process, {"Fonts", {0, 0, 300, 200}, 3});
    const std::vector<WindowListEntry> entries = *fixture.windowList.onScreenWindows();
    EXPECT_EQ(entries.front().title, "Fonts") << "higher layers in front";
    EXPECT_EQ(entries.front().layer, 3);
    EXPECT_EQ(std::ranges::count(entries, fixture.desktop.element(hidden).window->number, &WindowListEntry::number), 0);

    fixture.windowList.setCopyFails(true);
    EXPECT_EQ(fixture.windowList.onScreenWindows(), std::nullopt);
}

}  // namespace
}  // namespace quillora::platform
