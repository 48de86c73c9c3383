#pragma once

#include "platform/RGBABitmap.h"

#include <cstdint>
#include <optional>

namespace quillora::platform {

// How a scaled image samples the original: low takes the nearest pixel (fast, for thumbnails);
// medium averages the area each new pixel covers (for downsampling images that are read).
enum class InterpolationQuality { low, medium };

// The image drawn over a bitmap of `width` × `height` pixels (premultiplied alpha last, like
// the original); none when a side is below 1, the result would be too large, or the image is
// empty or malformed.
std::optional<RGBABitmap> scaledBitmap(const RGBABitmap& image, int64_t width, int64_t height,
                                       InterpolationQuality quality);

}  // namespace quillora::platform
