#include "platform/sim/SimulatedWorkspace.h"

#include <algorithm>

namespace quillora::platform {

namespace {

RunningApplication describe(const SimulatedDesktop::Application& application)
{
    const SimulatedDesktop::ApplicationSpec& spec = application.spec;
    return RunningApplication{spec.name, spec.bundleIdentifier, application.processIdentifier,
                              spec.bundleLocation.empty() ? std::nullopt : std::optional(spec.bundleLocation),
                              spec.activationPolicy};
}

const SimulatedDesktop::Application* runningApplicationOf(const SimulatedDesktop& desktop,
                                                          ProcessIdentifier processIdentifier)
{
    const std::vector<ProcessIdentifier> launched = desktop.applications();
    if (std::ranges::find(launched, processIdentifier) == launched.end()) {
        return nullptr;
    }
    const SimulatedDesktop::Application& application = desktop.application(processIdentifier);
    return application.running ? &application : nullptr;
}

}  // namespace

SimulatedWorkspace::SimulatedWorkspace(SimulatedDesktop& desktop, foundation::MainExecutor& executor)
    : desktop_(desktop), executor_(executor), notices_(std::make_shared<Notices>())
{
    desktopChanges_ = desktop_.changes().sink([this](const SimulatedDesktopChange& change) {
        if (change.kind != SimulatedDesktopChange::Kind::applicationActivated) {
            return;
        }
        executor_.post(
            [weak = std::weak_ptr(notices_), application = describe(desktop_.application(change.processIdentifier))] {
                if (const auto notices = weak.lock()) {
                    notices->activations.send(application);
                }
            });
    });
}

SimulatedWorkspace::~SimulatedWorkspace() = default;

std::optional<RunningApplication> SimulatedWorkspace::frontmostApplication()
{
    foundation::assertMainThread();
    const std::optional<ProcessIdentifier> frontmost = desktop_.frontmostApplication();
    return frontmost ? std::optional(describe(desktop_.application(*frontmost))) : std::nullopt;
}

std::vector<RunningApplication> SimulatedWorkspace::runningApplications()
{
    foundation::assertMainThread();
    std::vector<RunningApplication> running;
    for (const ProcessIdentifier processIdentifier : desktop_.applications()) {
        if (const SimulatedDesktop::Application& application = desktop_.application(processIdentifier);
            application.running) {
            running.push_back(describe(application));
        }
    }
    return running;
}

std::optional<RunningApplication> SimulatedWorkspace::runningApplication(ProcessIdentifier processIdentifier)
{
    foundation::assertMainThread();
    const SimulatedDesktop::Application* application = runningApplicationOf(desktop_, processIdentifier);
    return application ? std::optional(describe(*application)) : std::nullopt;
}

std::vector<RunningApplication> SimulatedWorkspace::runningApplications(std::string_view bundleIdentifier)
{
    std::vector<RunningApplication> running = runningApplications();
    std::erase_if(running, [&](const RunningApplication& application) {
        return application.bundleIdentifier != bundleIdentifier;
    });
    return running;
}

foundation::Publisher<RunningApplication> SimulatedWorkspace::didActivateApplication()
{
    return notices_->activations.publisher();
}

foundation::Publisher<std::monostate> SimulatedWorkspace::didWake() { return notices_->wakes.publisher(); }

bool SimulatedWorkspace::terminate(ProcessIdentifier processIdentifier) { return end(processIdentifier, false); }

bool SimulatedWorkspace::forceTerminate(ProcessIdentifier processIdentifier) { return end(processIdentifier, true); }

void SimulatedWorkspace::wakeFromSleep()
{
    executor_.post([weak = std::weak_ptr(notices_)] {
        if (const auto notices = weak.lock()) {
            notices->wakes.send(std::monostate{});
        }
    });
}

bool SimulatedWorkspace::end(ProcessIdentifier processIdentifier, bool forced)
{
    foundation::assertMainThread();
    terminationRequests_.push_back({processIdentifier, forced});
    const SimulatedDesktop::Application* application = runningApplicationOf(desktop_, processIdentifier);
    if (!application) {
        return false;
    }
    if (forced || !application->spec.ignoresTerminateRequests) {
        desktop_.quit(processIdentifier);
    }
    return true;
}

}  // namespace quillora::platform
