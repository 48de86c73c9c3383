#include "platform/BitmapScaling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quillora::platform {

namespace {

// What one new pixel of an axis takes from the original pixels: a run of them and the share
// of each.
struct Span {
    int64_t first = 0;
    std::vector<float> weights;
};

// Each new pixel covers [i, i + 1) × (old / new) of the original; every original pixel it
// overlaps counts with the length of the overlap.
std::vector<Span> areaSpans(int64_t oldSize, int64_t newSize)
{
    const double step = static_cast<double>(oldSize) / static_cast<double>(newSize);
    std::vector<Span> spans(static_cast<size_t>(newSize));
    for (int64_t index = 0; index < newSize; ++index) {
        const double start = static_cast<double>(index) * step;
        const double end = std::min(static_cast<double>(oldSize), start + step);
        Span& span = spans[static_cast<size_t>(index)];
        span.first = std::min(oldSize - 1, static_cast<int64_t>(std::floor(start)));
        double total = 0;
        for (int64_t source = span.first; source < oldSize && static_cast<double>(source) < end; ++source) {
            const double overlap =
                std::min(end, static_cast<double>(source + 1)) - std::max(start, static_cast<double>(source));
            span.weights.push_back(static_cast<float>(std::max(0.0, overlap)));
            total += std::max(0.0, overlap);
        }
        if (total <= 0) {
            span.weights.assign(1, 1.0f);
            continue;
        }
        for (float& weight : span.weights) {
            weight = static_cast<float>(weight / total);
        }
    }
    return spans;
}

// The original pixel whose centre lies nearest to the centre of each new pixel.
int64_t nearestSource(int64_t index, int64_t oldSize, int64_t newSize)
{
    const double centre =
        (static_cast<double>(index) + 0.5) * static_cast<double>(oldSize) / static_cast<double>(newSize);
    return std::clamp(static_cast<int64_t>(std::floor(centre)), int64_t{0}, oldSize - 1);
}

}  // namespace

std::optional<RGBABitmap> scaledBitmap(const RGBABitmap& image, int64_t width, int64_t height,
                                       InterpolationQuality quality)
{
    if (image.isEmpty() || image.bytes.size() != static_cast<size_t>(image.bytesPerRow() * image.height)) {
        return std::nullopt;
    }
    std::optional<RGBABitmap> result = RGBABitmap::make(width, height);
    if (!result) {
        return std::nullopt;
    }
    if (quality == InterpolationQuality::low) {
        std::vector<int64_t> columns(static_cast<size_t>(width));
        for (int64_t x = 0; x < width; ++x) {
            columns[static_cast<size_t>(x)] = nearestSource(x, image.width, width);
        }
        for (int64_t y = 0; y < height; ++y) {
            const int64_t sourceRow = nearestSource(y, image.height, height);
            for (int64_t x = 0; x < width; ++x) {
                std::copy_n(image.pixel(columns[static_cast<size_t>(x)], sourceRow), 4, result->pixel(x, y));
            }
        }
        return result;
    }

    // Premultiplied samples average correctly as they are: each new row sums the rows it
    // covers, each of them first averaged along the row. Only one new row is kept at a time.
    const std::vector<Span> columnSpans = areaSpans(image.width, width);
    const std::vector<Span> rowSpans = areaSpans(image.height, height);
    std::vector<float> sums(static_cast<size_t>(4 * width));
    for (int64_t y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        const Span& rowSpan = rowSpans[static_cast<size_t>(y)];
        for (size_t row = 0; row < rowSpan.weights.size(); ++row) {
            const int64_t sourceRow = rowSpan.first + static_cast<int64_t>(row);
            for (int64_t x = 0; x < width; ++x) {
                const Span& span = columnSpans[static_cast<size_t>(x)];
                float* out = &sums[static_cast<size_t>(4 * x)];
                for (size_t k = 0; k < span.weights.size(); ++k) {
                    const uint8_t* in = image.pixel(span.first + static_cast<int64_t>(k), sourceRow);
                    const float weight = rowSpan.weights[row] * span.weights[k];
                    for (int channel = 0; channel < 4; ++channel) {
                        out[channel] += weight * static_cast<float>(in[channel]);
                    }
                }
            }
        }
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* out = result->pixel(x, y);
            for (int channel = 0; channel < 4; ++channel) {
                out[channel] =
                    static_cast<uint8_t>(std::clamp(std::lround(sums[static_cast<size_t>(4 * x + channel)]), 0L, 255L));
            }
        }
    }
    return result;
}

}  // namespace quillora::platform
