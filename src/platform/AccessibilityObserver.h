#pragma once

#include "foundation/Polymorphic.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityResult.h"

#include <functional>
#include <string_view>

namespace quillora::platform {

// Notifications of one application process: after addNotification(element, name, context),
// each change of that kind on that element calls the observer's callback with the element
// the change concerns (for the focus notifications of an application element, the newly
// focused element or window), the notification name and the context given at registration.
//
// Contract: main thread only. Callbacks run on the main executor, never inside the call
// that caused the change, and only while the observer is attached to the main loop: after a
// removal, a detach or the observer's destruction no callback of that registration runs,
// not even for changes that happened before. The context is not owned; it must stay valid
// until the registration is removed or the observer is detached or destroyed.
class AccessibilityObserver : public foundation::Polymorphic {
public:
    using Callback =
        std::function<void(const AccessibilityElement& element, std::string_view notification, void* context)>;

    // Fails for an element of another process, a pair registered already, or an element that
    // cannot be reached.
    AccessibilityResult<void> addNotification(const AccessibilityElement& element, std::string_view notification,
                                              void* context);
    // Fails for a pair that is not registered.
    AccessibilityResult<void> removeNotification(const AccessibilityElement& element, std::string_view notification);

    // Starts and stops delivery through the main executor.
    void attachToMainLoop();
    void detachFromMainLoop();

protected:
    virtual AccessibilityResult<void> add(const AccessibilityElement& element, std::string_view notification,
                                          void* context) = 0;
    virtual AccessibilityResult<void> remove(const AccessibilityElement& element, std::string_view notification) = 0;
    virtual void attach() = 0;
    virtual void detach() = 0;
};

}  // namespace quillora::platform
