#include "platform/Pasteboard.h"

#include "platform/linux/QtPasteboard.h"

namespace quillora::platform {

Pasteboard& Pasteboard::general()
{
    return SharedService<Pasteboard>::get([]() -> Pasteboard& {
        static QtPasteboard pasteboard;
        return pasteboard;
    });
}

}  // namespace quillora::platform
