#pragma once

#include "foundation/Geometry.h"
#include "foundation/Subscription.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityObserver.h"
#include "platform/AccessibilityResult.h"
#include "platform/AccessibilityValue.h"
#include "platform/ProcessIdentifier.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// The accessibility service of the desktop: the elements of other applications with their
// named attributes, parameterized attributes and writable attributes, the element at a
// screen point, notification observers, and whether this process may use any of it.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that reach other applications.
//
// Contract: main thread only, except observeTrustChanges (below). Requests are synchronous
// calls into other applications; they never throw, and answer a value of the type the
// application gave it (which may not be the type the caller expects) or an error. While the
// process is not trusted every request fails. Text positions count UTF-16 units.
class Accessibility {
public:
    Accessibility() = default;
    virtual ~Accessibility() = default;
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;

    // --- Trust

    // Whether this process is a trusted accessibility client; asks nothing of the user.
    bool isProcessTrusted();
    // The same, with the option that asks the system to prompt the user when it is not.
    bool isProcessTrustedPrompting();
    // Calls `callback` after every change of the grant, on the thread that changed it.
    // Subscribe and cancel on any thread.
    foundation::Subscription observeTrustChanges(std::function<void()> callback);

    // --- Elements

    // A new handle of the system-wide element (the focus and hit tests across applications).
    AccessibilityElement systemWideElement();
    // A new handle of the application element of a process; requests fail when no such
    // process runs.
    AccessibilityElement applicationElement(ProcessIdentifier processIdentifier);

    AccessibilityResult<ProcessIdentifier> processIdentifier(const AccessibilityElement& element);
    AccessibilityResult<std::vector<std::string>> attributeNames(const AccessibilityElement& element);
    AccessibilityResult<AccessibilityValue> attributeValue(const AccessibilityElement& element,
                                                           std::string_view attribute);
    AccessibilityResult<std::vector<std::string>> parameterizedAttributeNames(const AccessibilityElement& element);
    AccessibilityResult<AccessibilityValue> parameterizedAttributeValue(const AccessibilityElement& element,
                                                                        std::string_view attribute,
                                                                        const AccessibilityValue& parameter);
    AccessibilityResult<void> setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                                const AccessibilityValue& value);
    // The deepest element at a point (top-left global coordinates) among the windows of the
    // desktop (asked of the system-wide element) or of one application (of its element).
    AccessibilityResult<AccessibilityElement> elementAtPosition(const AccessibilityElement& root,
                                                                foundation::Point point);

    // --- Observers

    // An observer of one process's notifications, detached until attachToMainLoop().
    AccessibilityResult<std::unique_ptr<AccessibilityObserver>> createObserver(
        ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback);

protected:
    virtual bool checkTrust(bool prompt) = 0;
    virtual foundation::Subscription subscribeToTrustChanges(std::function<void()> callback) = 0;
    virtual AccessibilityElement makeSystemWideElement() = 0;
    virtual AccessibilityElement makeApplicationElement(ProcessIdentifier processIdentifier) = 0;
    virtual AccessibilityResult<ProcessIdentifier> readProcessIdentifier(const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<std::vector<std::string>> readAttributeNames(const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<AccessibilityValue> readAttribute(const AccessibilityElement& element,
                                                                  std::string_view attribute) = 0;
    virtual AccessibilityResult<std::vector<std::string>> readParameterizedAttributeNames(
        const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<AccessibilityValue> readParameterizedAttribute(const AccessibilityElement& element,
                                                                               std::string_view attribute,
                                                                               const AccessibilityValue& parameter) = 0;
    virtual AccessibilityResult<void> writeAttribute(const AccessibilityElement& element, std::string_view attribute,
                                                     const AccessibilityValue& value) = 0;
    virtual AccessibilityResult<AccessibilityElement> hitTest(const AccessibilityElement& root,
                                                              foundation::Point point) = 0;
    virtual AccessibilityResult<std::unique_ptr<AccessibilityObserver>> makeObserver(
        ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback) = 0;
};

}  // namespace quillora::platform
