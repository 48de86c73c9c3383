#include "platform/Pasteboard.h"

#include "foundation/Utf8.h"
#include "platform/linux/QtPasteboard.h"

namespace quillora::platform {

Pasteboard& Pasteboard::general()
{
    return SharedService<Pasteboard>::get([]() -> Pasteboard& {
        static QtPasteboard pasteboard;
        return pasteboard;
    });
}

std::optional<std::string> Pasteboard::stringForType(std::string_view type) const
{
    for (const PasteboardItem& item : items()) {
        if (const auto found = item.find(type); found != item.end()) {
            return foundation::text::decodeUtf8(found->second);
        }
    }
    return std::nullopt;
}

}  // namespace quillora::platform
