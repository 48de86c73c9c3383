#pragma once

#include "platform/RGBABitmap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillora::platform {

// The bitmap as a PNG file of one 8-bit RGBA image (alpha no longer premultiplied); none when
// the bitmap is empty or malformed or encoding fails.
std::optional<std::vector<uint8_t>> pngData(const RGBABitmap& image);

}  // namespace quillora::platform
