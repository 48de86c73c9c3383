#include "support/CalibrationCrops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quillora::testing {

platform::RGBABitmap filledBitmap(int64_t width, int64_t height, platform::Color color)
{
    std::optional<platform::RGBABitmap> bitmap = platform::RGBABitmap::make(width, height);
    if (!bitmap) {
        throw std::invalid_argument("filledBitmap needs a positive size");
    }
    const uint8_t samples[4] = {static_cast<uint8_t>(std::lround(255 * color.red * color.alpha)),
                                static_cast<uint8_t>(std::lround(255 * color.green * color.alpha)),
                                static_cast<uint8_t>(std::lround(255 * color.blue * color.alpha)),
                                static_cast<uint8_t>(std::lround(255 * color.alpha))};
    for (size_t offset = 0; offset < bitmap->bytes.size(); offset += 4) {
        std::copy_n(samples, 4, bitmap->bytes.data() + offset);
    }
    return *bitmap;
}

CalibrationCrop renderedCrop(platform::TextMeasurer& measurer, std::string_view text, double fontSize, double offset,
                             platform::Color textColor, platform::Color background, const CalibrationScene& scene,
                             double scale)
{
    const foundation::Rect& crop = scene.cropRect;
    CalibrationCrop rendered{
        .image = filledBitmap(static_cast<int64_t>(std::ceil(crop.width * scale)),
                              static_cast<int64_t>(std::ceil(crop.height * scale)), background),
        .cropRect = crop,
    };
    const foundation::Point origin{scale * (scene.fieldFrame.minX() - crop.minX()),
                                   scale * (offset + crop.maxY() - scene.caretRect.maxY())};
    measurer.draw(text, platform::Font::system(fontSize), textColor, origin, rendered.image);
    return rendered;
}

platform::RGBABitmap rowPatternBitmap(int64_t width, int64_t height, int64_t leftRow, int64_t leftEnd, int64_t rightRow,
                                      int64_t rightStart)
{
    platform::RGBABitmap bitmap = filledBitmap(width, height, platform::Color::white());
    const auto darken = [&bitmap](int64_t row, int64_t from, int64_t to) {
        for (int64_t column = from; column < to; column += 2) {
            std::fill_n(bitmap.pixel(column, row), 3, uint8_t{0});
        }
    };
    darken(leftRow, 0, leftEnd);
    darken(rightRow, rightStart, width);
    return bitmap;
}

}  // namespace quillora::testing
