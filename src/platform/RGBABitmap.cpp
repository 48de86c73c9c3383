#include "platform/RGBABitmap.h"

namespace quillora::platform {

std::optional<RGBABitmap> RGBABitmap::make(int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > maximumByteCount / 4 / height) {
        return std::nullopt;
    }
    return RGBABitmap{width, height, std::vector<uint8_t>(static_cast<size_t>(4 * width * height), 0)};
}

}  // namespace quillora::platform
