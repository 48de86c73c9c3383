#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Polymorphic.h"
#include "platform/ProcessIdentifier.h"

namespace quillora::platform {

// One running copy of an application.
struct ApplicationInstance {
    std::optional<std::string> bundleIdentifier;
    ProcessIdentifier processIdentifier = 0;
    // True once the copy has ended (it may still be listed for a moment).
    bool isTerminated = false;

    bool operator==(const ApplicationInstance&) const = default;
};

// The running copies of applications that this process may end: list them, ask one to quit,
// or end it without asking.
//
// There is no process-wide instance: the program's composition function creates the
// implementation and hands it to the single-instance guard.
//
// Contract: main thread only; every call is synchronous.
class ApplicationInstances : public foundation::Polymorphic {
public:
    virtual std::vector<ApplicationInstance> runningInstances() = 0;
    // Asks the copy to quit; false when the request could not be sent (the copy is gone, or
    // is no longer the one listed).
    virtual bool terminate(const ApplicationInstance& instance) = 0;
    // Ends the copy without asking; false when that could not be done.
    virtual bool forceTerminate(const ApplicationInstance& instance) = 0;
};

}  // namespace quillora::platform
