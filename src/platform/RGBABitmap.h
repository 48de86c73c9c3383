#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillora::platform {

// A bitmap image as screen capture, text drawing and image comparison use it: 8 bits per
// sample, four samples per pixel in the order red, green, blue, alpha, the colour samples
// premultiplied by alpha; rows from the top, 4 × width bytes each, without padding.
struct RGBABitmap {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> bytes;

    // The largest bitmap make() creates, in bytes.
    static constexpr int64_t maximumByteCount = int64_t{1} << 30;

    // A fully transparent bitmap (every byte 0); none when a side is below 1 pixel or the
    // bitmap would exceed maximumByteCount.
    static std::optional<RGBABitmap> make(int64_t width, int64_t height);

    int64_t bytesPerRow() const { return 4 * width; }
    bool isEmpty() const { return width < 1 || height < 1; }
    // The four samples of the pixel in column x of row y (row 0 is the top).
    uint8_t* pixel(int64_t x, int64_t y) { return bytes.data() + static_cast<size_t>(y * bytesPerRow() + 4 * x); }
    const uint8_t* pixel(int64_t x, int64_t y) const
    {
        return bytes.data() + static_cast<size_t>(y * bytesPerRow() + 4 * x);
    }

    bool operator==(const RGBABitmap&) const = default;
};

}  // namespace quillora::platform
