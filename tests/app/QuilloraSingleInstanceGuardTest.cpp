#include "app/QuilloraSingleInstanceGuard.h"

#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "platform/sim/WorkspaceApplicationInstances.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::ProcessIdentifier;
using Request = platform::SimulatedWorkspace::TerminationRequest;

constexpr std::string_view identifier = "dev.quillora.app";

// The workspace's copies, counting the listings.
struct CountingInstances final : platform::ApplicationInstances {
    explicit CountingInstances(platform::Workspace& workspace) : inner(workspace) {}
    std::vector<platform::ApplicationInstance> runningInstances() override
    {
        ++listings;
        return inner.runningInstances();
    }
    bool terminate(const platform::ApplicationInstance& instance) override { return inner.terminate(instance); }
    bool forceTerminate(const platform::ApplicationInstance& instance) override
    {
        return inner.forceTerminate(instance);
    }

    platform::WorkspaceApplicationInstances inner;
    int listings = 0;
};

struct World {
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    platform::ScriptedTextMeasurer measurer;
    platform::SimulatedDesktop desktop{measurer};
    platform::SimulatedWorkspace workspace{desktop, executor};
    CountingInstances instances{workspace};

    ProcessIdentifier launch(std::optional<std::string> bundleIdentifier, bool stubborn = false)
    {
        return desktop.launch({.name = "Quillora",
                               .bundleIdentifier = std::move(bundleIdentifier),
                               .ignoresTerminateRequests = stubborn});
    }
};

TEST(QuilloraSingleInstanceGuardTest, EndsEveryOtherCopy)
{
    struct Outcome {
        int listings = 0;
        std::vector<double> sleeps;
        std::vector<Request> requests;
        std::vector<std::string> lines;
    };
    struct Case {
        const char* name;
        std::optional<std::string> bundleIdentifier;
        bool harness;
        bool debug;
        // Launches the other copies and answers what the guard should do with them; `self`
        // is the own process.
        std::function<Outcome(World&, ProcessIdentifier self)> arrange;
    };
    const auto terminating = [](ProcessIdentifier pid) {
        return "[QuilloraSingleInstanceGuard] Terminating duplicate Quillora process " + std::to_string(pid) + ".";
    };
    const auto forcing = [](ProcessIdentifier pid) {
        return "[QuilloraSingleInstanceGuard] Force-terminating stubborn duplicate " + std::to_string(pid) + ".";
    };
    const std::vector<Case> cases = {
        {"under the harness", std::string(identifier), true, true,
         [](World& world, ProcessIdentifier) {
             world.launch(std::string(identifier), true);
             return Outcome{};
         }},
        {"no identifier", std::string(), false, true,
         [](World& world, ProcessIdentifier) {
             world.launch(std::string(identifier), true);
             world.launch(std::string());
             return Outcome{};
         }},
        {"alone", std::string(identifier), false, true,
         [](World& world, ProcessIdentifier) {
             world.launch(std::nullopt);
             world.launch("dev.quillora.app.helper");
             return Outcome{.listings = 1};
         }},
        {"a polite copy", std::string(identifier), false, false,
         [](World& world, ProcessIdentifier) {
             const ProcessIdentifier other = world.launch(std::string(identifier));
             return Outcome{.listings = 2, .sleeps = {0.35}, .requests = {{other, false}}};
         }},
        {"a stubborn copy, with debug lines", std::string(identifier), false, true,
         [&](World& world, ProcessIdentifier) {
             const ProcessIdentifier other = world.launch(std::string(identifier), true);
             return Outcome{.listings = 2,
                            .sleeps = {0.35},
                            .requests = {{other, false}, {other, true}},
                            .lines = {terminating(other), forcing(other)}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> environment;
        if (c.harness) {
            environment["QUILLORA_TEST_HARNESS"] = "harness";
        }
        std::vector<std::string> arguments = {"quillora"};
        if (c.debug) {
            arguments.push_back("-quillora-debug");
        }
        const foundation::ProcessInfo::Override process(foundation::ProcessInfo(environment, arguments));
        World world;
        const ProcessIdentifier self = world.launch(std::string(identifier), true);
        const Outcome expected = c.arrange(world, self);
        Outcome seen;
        QuilloraSingleInstanceGuard::enforce(c.bundleIdentifier, self, c.harness,
                                             {.instances = world.instances,
                                              .sleep = [&](double seconds) { seen.sleeps.push_back(seconds); },
                                              .output = [&](std::string_view line) { seen.lines.emplace_back(line); }});
        EXPECT_EQ(world.instances.listings, expected.listings);
        EXPECT_EQ(seen.sleeps, expected.sleeps);
        EXPECT_EQ(world.workspace.terminationRequests(), expected.requests);
        EXPECT_EQ(seen.lines, expected.lines);
        EXPECT_TRUE(world.desktop.application(self).running);
    }
}

TEST(QuilloraSingleInstanceGuardTest, ACopyLaunchedDuringTheWaitIsForcedWithoutARequest)
{
    const foundation::ProcessInfo::Override process(foundation::ProcessInfo({}, {"quillora", "-quillora-debug"}));
    World world;
    const ProcessIdentifier self = world.launch(std::string(identifier));
    const ProcessIdentifier polite = world.launch(std::string(identifier));
    ProcessIdentifier late = 0;
    std::vector<std::string> lines;
    QuilloraSingleInstanceGuard::enforce(std::string(identifier), self, false,
                                         {.instances = world.instances,
                                          .sleep = [&](double) { late = world.launch(std::string(identifier)); },
                                          .output = [&](std::string_view line) { lines.emplace_back(line); }});
    EXPECT_EQ(world.workspace.terminationRequests(), (std::vector<Request>{{polite, false}, {late, true}}));
    EXPECT_EQ(lines.size(), 2U);
    EXPECT_TRUE(world.desktop.application(self).running);
}

}  // namespace
}  // namespace quillora
