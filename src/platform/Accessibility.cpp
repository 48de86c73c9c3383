#include "platform/Accessibility.h"

#include "foundation/MainExecutor.h"

namespace quillora::platform {

bool Accessibility::isProcessTrusted()
{
    foundation::assertMainThread();
    return checkTrust(false);
}

bool Accessibility::isProcessTrustedPrompting()
{
    foundation::assertMainThread();
    return checkTrust(true);
}

foundation::Subscription Accessibility::observeTrustChanges(std::function<void()> callback)
{
    return subscribeToTrustChanges(std::move(callback));
}

AccessibilityElement Accessibility::systemWideElement()
{
    foundation::assertMainThread();
    return makeSystemWideElement();
}

AccessibilityElement Accessibility::applicationElement(ProcessIdentifier processIdentifier)
{
    foundation::assertMainThread();
    return makeApplicationElement(processIdentifier);
}

AccessibilityResult<ProcessIdentifier> Accessibility::processIdentifier(const AccessibilityElement& element)
{
    foundation::assertMainThread();
    return readProcessIdentifier(element);
}

AccessibilityResult<std::vector<std::string>> Accessibility::attributeNames(const AccessibilityElement& element)
{
    foundation::assertMainThread();
    return readAttributeNames(element);
}

AccessibilityResult<AccessibilityValue> Accessibility::attributeValue(const AccessibilityElement& element,
                                                                      std::string_view attribute)
{
    foundation::assertMainThread();
    return readAttribute(element, attribute);
}

AccessibilityResult<std::vector<std::string>> Accessibility::parameterizedAttributeNames(
    const AccessibilityElement& element)
{
    foundation::assertMainThread();
    return readParameterizedAttributeNames(element);
}

AccessibilityResult<AccessibilityValue> Accessibility::parameterizedAttributeValue(const AccessibilityElement& element,
                                                                                   std::string_view attribute,
                                                                                   const AccessibilityValue& parameter)
{
    foundation::assertMainThread();
    return readParameterizedAttribute(element, attribute, parameter);
}

AccessibilityResult<void> Accessibility::setAttributeValue(const AccessibilityElement& element,
                                                           std::string_view attribute, const AccessibilityValue& value)
{
    foundation::assertMainThread();
    return writeAttribute(element, attribute, value);
}

AccessibilityResult<AccessibilityElement> Accessibility::elementAtPosition(const AccessibilityElement& root,
                                                                           foundation::Point point)
{
    foundation::assertMainThread();
    return hitTest(root, point);
}

AccessibilityResult<std::unique_ptr<AccessibilityObserver>> Accessibility::createObserver(
    ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback)
{
    foundation::assertMainThread();
    return makeObserver(processIdentifier, std::move(callback));
}

}  // namespace quillora::platform
