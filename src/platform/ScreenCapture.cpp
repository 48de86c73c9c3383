#include "platform/ScreenCapture.h"

#include "platform/WindowList.h"

namespace quillora::platform {

ShareableWindow shareableWindow(const WindowListEntry& entry)
{
    ShareableWindow window;
    window.windowID = static_cast<std::uint32_t>(entry.number);
    window.frame = {entry.bounds.x.value_or(0), entry.bounds.y.value_or(0), entry.bounds.width.value_or(0),
                    entry.bounds.height.value_or(0)};
    window.isOnScreen = entry.isOnScreen;
    window.isActive = entry.isActive;
    window.layer = entry.layer;
    if (entry.ownerProcessIdentifier > 0) {
        window.owningProcessIdentifier = entry.ownerProcessIdentifier;
    }
    window.title = entry.title;
    return window;
}

}  // namespace quillora::platform
