#pragma once

#include <stdexcept>
#include <string>

#include "foundation/Polymorphic.h"

namespace quillora::platform {

// Whether the application opens at login.
enum class LoginItemStatus {
    notRegistered,
    enabled,
    // Registered, but the user must still allow it in the system's settings.
    requiresApproval,
    // The application itself cannot be found (its program was deleted or cannot be read).
    notFound,
    // The registration exists but cannot be read.
    unknown,
};

// A registration or removal that failed; what() is the system's description.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The login item of the running application.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the service that switches opening at login.
//
// Contract: main thread only; the calls are synchronous and cheap (a file or two).
class LoginItems : public foundation::Polymorphic {
public:
    virtual LoginItemStatus status() = 0;
    // Registers the application to open at login; throws LoginItemError and changes nothing
    // when that fails.
    virtual void registerItem() = 0;
    // Removes the registration; succeeds when there is none. Throws LoginItemError.
    virtual void unregisterItem() = 0;
};

}  // namespace quillora::platform
