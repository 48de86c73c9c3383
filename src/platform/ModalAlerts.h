#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/Task.h"

namespace quillora::platform {

// A modal alert: a message, an informative text below it and its buttons, left to right.
struct ModalAlert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;

    bool operator==(const ModalAlert&) const = default;
};

// Shows modal alerts of the application. Main thread only. Callers hand an implementation
// in; the program's composition root passes the desktop one.
class ModalAlerts {
public:
    virtual ~ModalAlerts() = default;

    // Brings the application to the front. It never takes the keyboard from another
    // application the user is typing in: only a user's action in the application may.
    virtual void activateIgnoringOtherApps() = 0;
    // Runs `alert` modally until it is dismissed; the value is the index of the pressed
    // button. The main executor keeps running meanwhile. The alert is shown in front, and takes
    // the keyboard only while the application already has it.
    virtual foundation::Task<std::size_t> runModal(ModalAlert alert) = 0;
};

}  // namespace quillora::platform
