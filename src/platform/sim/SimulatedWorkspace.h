#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/PassthroughSubject.h"
#include "foundation/Subscription.h"
#include "platform/Workspace.h"
#include "platform/sim/SimulatedDesktop.h"

#include <memory>
#include <vector>

namespace quillora::platform {

// The workspace of the simulated desktop: its running applications and activations, with
// the notices queued on the main executor. A polite request to quit ends an application
// unless it ignores such requests (SimulatedDesktop::ApplicationSpec::ignoresTerminateRequests);
// a forced one always does. Tests read every request and can wake the machine from sleep.
// The desktop and the executor must outlive it.
class SimulatedWorkspace final : public Workspace {
public:
    struct TerminationRequest {
        ProcessIdentifier processIdentifier = 0;
        bool forced = false;

        bool operator==(const TerminationRequest&) const = default;
    };

    SimulatedWorkspace(SimulatedDesktop& desktop, foundation::MainExecutor& executor);
    ~SimulatedWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessIdentifier processIdentifier) override;
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
    foundation::Publisher<RunningApplication> didActivateApplication() override;
    foundation::Publisher<std::monostate> didWake() override;
    bool terminate(ProcessIdentifier processIdentifier) override;
    bool forceTerminate(ProcessIdentifier processIdentifier) override;

    // The machine wakes from sleep.
    void wakeFromSleep();
    const std::vector<TerminationRequest>& terminationRequests() const { return terminationRequests_; }

private:
    struct Notices {
        foundation::PassthroughSubject<RunningApplication> activations;
        foundation::PassthroughSubject<std::monostate> wakes;
    };

    bool end(ProcessIdentifier processIdentifier, bool forced);

    SimulatedDesktop& desktop_;
    foundation::MainExecutor& executor_;
    std::shared_ptr<Notices> notices_;
    std::vector<TerminationRequest> terminationRequests_;
    foundation::Subscription desktopChanges_;
};

}  // namespace quillora::platform
