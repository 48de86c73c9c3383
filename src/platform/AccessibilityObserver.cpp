#include "platform/AccessibilityObserver.h"

#include "foundation/MainExecutor.h"

namespace quillora::platform {

AccessibilityResult<void> AccessibilityObserver::addNotification(const AccessibilityElement& element,
                                                                 std::string_view notification, void* context)
{
    foundation::assertMainThread();
    return add(element, notification, context);
}

AccessibilityResult<void> AccessibilityObserver::removeNotification(const AccessibilityElement& element,
                                                                    std::string_view notification)
{
    foundation::assertMainThread();
    return remove(element, notification);
}

void AccessibilityObserver::attachToMainLoop()
{
    foundation::assertMainThread();
    attach();
}

void AccessibilityObserver::detachFromMainLoop()
{
    foundation::assertMainThread();
    detach();
}

}  // namespace quillora::platform
