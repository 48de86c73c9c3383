#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Polymorphic.h"
#include "platform/ActivationPolicy.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// One window of the application, as the application object lists it.
struct ApplicationWindowInfo {
    std::uint64_t identifier = 0;
    // The kind of window, as the toolkit names its class ("QuilloraStatusItemPopup", ...).
    std::string className;
    bool isVisible = false;

    bool operator==(const ApplicationWindowInfo&) const = default;
};

// The running application: its activation policy, its activation, its windows and its end.
//
// Implementations are chosen by a program's composition function and installed there; a test
// installs its stand-in for a scope. Contract: main thread only.
class ApplicationObject : public foundation::Polymorphic {
public:
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Brings the application to the front, also when another application is active.
    virtual void activateIgnoringOtherApps() = 0;
    // The application's windows, front to back where the system knows the order.
    virtual std::vector<ApplicationWindowInfo> windows() const = 0;
    // Hides the window without closing it; an unknown window is ignored.
    virtual void orderOut(std::uint64_t window) = 0;
    // Ends the application: the program runs its termination steps and exits.
    virtual void terminate() = 0;
    // After the termination that follows, starts `program` with `arguments` (the program's
    // path first, as the new process's argument vector) in place of this process.
    virtual void relaunchAfterTermination(std::string program, std::vector<std::string> arguments) = 0;

    using Install = SharedService<ApplicationObject>::Scope;
    static ApplicationObject& shared() { return SharedService<ApplicationObject>::get("ApplicationObject"); }
};

}  // namespace quillora::platform
