#pragma once

#include "foundation/Polymorphic.h"
#include "foundation/Publisher.h"
#include "platform/ActivationPolicy.h"
#include "platform/ProcessIdentifier.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillora::platform {

// A running application as the workspace describes it at one moment.
struct RunningApplication {
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    ProcessIdentifier processIdentifier = 0;
    // The path of the application's bundle (or program), when known.
    std::optional<std::string> bundleLocation;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;

    bool operator==(const RunningApplication&) const = default;
};

// The user's running applications: which one is frontmost, activation and wake notices, and
// requests to quit.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that follow the frontmost application.
//
// Contract: main thread only. Notices are delivered on the main executor, never inside the
// call that caused them; a publisher delivers nothing on subscription.
class Workspace : public foundation::Polymorphic {
public:
    // The application that receives the keyboard, if any.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The running applications in launch order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessIdentifier processIdentifier) = 0;
    // The running applications with this bundle identifier, in launch order.
    virtual std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) = 0;

    // Each time an application became the frontmost one, with that application.
    virtual foundation::Publisher<RunningApplication> didActivateApplication() = 0;
    // Each time the machine woke from sleep.
    virtual foundation::Publisher<std::monostate> didWake() = 0;

    // Asks the application to quit; false when the request could not be sent.
    virtual bool terminate(ProcessIdentifier processIdentifier) = 0;
    // Ends the application without asking; false when that could not be done.
    virtual bool forceTerminate(ProcessIdentifier processIdentifier) = 0;
};

}  // namespace quillora::platform
