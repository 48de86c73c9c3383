#include "platform/Pasteboard.h"

#include "foundation/Utf8.h"

namespace quillora::platform {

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
