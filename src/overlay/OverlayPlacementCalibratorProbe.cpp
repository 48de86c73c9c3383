// The rendering probe and the row-brightness fallback: what a calibration measures in a crop.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Text.h"
#include "overlay/OverlayPlacementCalibrator.h"

namespace quillora {

namespace {

constexpr double largestMismatch = std::numeric_limits<double>::max();

// True when the bitmap's bytes hold all of its pixels.
bool holdsItsPixels(const platform::RGBABitmap& image)
{
    return !image.isEmpty() && image.bytes.size() >= static_cast<size_t>(4 * image.width * image.height);
}

double luminance(const uint8_t* pixel) { return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]; }

// `image` drawn into a bitmap of width × height pixels, scaled without interpolation (each
// pixel takes the pixel under its centre): the image itself when it has that size, else a
// copy kept in `storage`.
const platform::RGBABitmap& resampled(const platform::RGBABitmap& image, int64_t width, int64_t height,
                                      std::optional<platform::RGBABitmap>& storage)
{
    if (image.width == width && image.height == height) {
        return image;
    }
    platform::RGBABitmap& drawn = storage.emplace(
        platform::RGBABitmap{width, height, std::vector<uint8_t>(static_cast<size_t>(4 * width * height))});
    for (int64_t y = 0; y < height; ++y) {
        const int64_t sourceY = std::min((2 * y + 1) * image.height / (2 * height), image.height - 1);
        for (int64_t x = 0; x < width; ++x) {
            const int64_t sourceX = std::min((2 * x + 1) * image.width / (2 * width), image.width - 1);
            std::copy_n(image.pixel(sourceX, sourceY), 4, drawn.pixel(x, y));
        }
    }
    return drawn;
}

// True when any alpha byte of the image is below the opaque threshold.
bool hasTransparency(const platform::RGBABitmap& image)
{
    const auto byteCount = static_cast<size_t>(4 * image.width * image.height);
    for (size_t alpha = 3; alpha < byteCount; alpha += 4) {
        if (image.bytes[alpha] < OverlayPlacementCalibrator::opaqueAlphaThreshold) {
            return true;
        }
    }
    return false;
}

// True when the four pixels from `pixels` are all fully transparent.
bool isEmptyRun(const uint8_t* pixels)
{
    uint64_t words[2];
    std::memcpy(words, pixels, sizeof words);
    return (words[0] | words[1]) == 0;
}

// The weighted sum of squared differences between a rendering and a crop, and its weight.
struct MismatchSum {
    double sum = 0;
    double weight = 0;

    double mismatch() const { return weight <= 0 ? largestMismatch : std::sqrt(sum / weight) / 255; }
};

// The sum over the pixels of `rendering`, each compared with the pixel of `crop` at
// (left + column, top + row), row by row from the top.
MismatchSum accumulateMismatch(const platform::RGBABitmap& rendering, const platform::RGBABitmap& crop, int64_t left,
                               int64_t top, bool cropHasTransparency, bool inverting)
{
    // Without transparency a pixel weighs the rendering's alpha ÷ 255, which is at most the
    // coverage threshold for alpha bytes up to this one: such pixels are passed over before
    // any arithmetic (most of a rendering is empty).
    const auto uncoveredAlpha = static_cast<uint8_t>(std::floor(OverlayPlacementCalibrator::coverageThreshold * 255));
    MismatchSum total;
    for (int64_t row = 0; row < rendering.height; ++row) {
        const uint8_t* pixelA = rendering.pixel(0, row);
        const uint8_t* pixelB = crop.pixel(left, top + row);
        for (int64_t column = 0; column < rendering.width; ++column, pixelA += 4, pixelB += 4) {
            if (!cropHasTransparency && pixelA[3] <= uncoveredAlpha) {
                // Runs of empty pixels are passed over four at a time.
                while (column + 4 < rendering.width && isEmptyRun(pixelA + 4)) {
                    column += 4;
                    pixelA += 16;
                    pixelB += 16;
                }
                continue;
            }
            const double alphaA = pixelA[3] / 255.0;
            const double alphaB = pixelB[3] / 255.0;
            const double weight = cropHasTransparency && alphaA <= alphaB ? alphaB : alphaA;
            if (weight <= OverlayPlacementCalibrator::coverageThreshold) {
                continue;
            }
            const double luminanceA = inverting ? 255 - luminance(pixelA) : luminance(pixelA);
            const double luminanceDifference = luminanceA - luminance(pixelB);
            const double alphaDifference = cropHasTransparency ? (alphaA - alphaB) * 255 : 0;
            total.sum += weight * (alphaDifference * alphaDifference + luminanceDifference * luminanceDifference);
            total.weight += weight;
        }
    }
    return total;
}

// True when most of the crop is light (its median gray value is at least 128), so that the
// field's text is dark on it.
bool hasLightField(const OverlayPlacementCalibrator::GrayscalePixels& gray)
{
    std::array<size_t, 256> counts{};
    for (const uint8_t value : gray.values) {
        ++counts[value];
    }
    size_t darker = 0;
    for (size_t value = 0; value < 128; ++value) {
        darker += counts[value];
    }
    return 2 * darker <= gray.values.size();
}

// The darkest row of a band of columns: the first row with the smallest average gray value
// (integer division), with that average and the row's largest value.
struct DarkestRow {
    int64_t row = 0;
    int64_t average = std::numeric_limits<int64_t>::max();
    int64_t maximum = 0;
};

DarkestRow darkestRow(const OverlayPlacementCalibrator::GrayscalePixels& gray, int64_t rowStart, int64_t rowEnd,
                      int64_t columnStart, int64_t columnEnd)
{
    DarkestRow darkest;
    const int64_t count = std::max<int64_t>(columnEnd - columnStart, 1);
    for (int64_t row = rowStart; row < rowEnd; ++row) {
        int64_t sum = 0;
        int64_t maximum = 0;
        for (int64_t column = columnStart; column < columnEnd; ++column) {
            const int64_t value = gray.values[static_cast<size_t>(row * gray.width + column)];
            sum += value;
            maximum = std::max(maximum, value);
        }
        if (const int64_t average = sum / count; average < darkest.average) {
            darkest = {row, average, maximum};
        }
    }
    return darkest;
}

}  // namespace

std::optional<PlacementProbeResult> OverlayPlacementCalibrator::probePlacement(
    std::string_view text, const platform::RGBABitmap& image, double fontSize, foundation::Rect cropRect,
    foundation::Rect fieldFrame, foundation::Rect caretRect)
{
    const std::string line = foundation::text::trim(lastLine(text));
    if (line.empty()) {
        return std::nullopt;
    }
    const double cropHeight = cropRect.maxY() - cropRect.minY();
    const double cropWidth = cropRect.maxX() - cropRect.minX();
    const double caretHeight = caretRect.maxY() - caretRect.minY();
    const double scaleY = static_cast<double>(image.height) / std::max(cropHeight, 1.0);
    const double scaleX = static_cast<double>(image.width) / std::max(cropWidth, 1.0);
    const double x = std::max(scaleX * (fieldFrame.minX() - cropRect.minX()), 0.0);

    // The rendering is dark text; the crop's field decides whether it is compared as it is or
    // inverted. Trying both and keeping the smaller would rate a rendering that falls on the
    // empty field as a perfect match of the opposite polarity, whatever the text.
    const std::optional<GrayscalePixels> gray = grayscalePixels(image);
    const bool inverting = gray && !hasLightField(*gray);

    double bestSize = std::max(1.0, fontSize);
    double bestOffset = 0;
    double bestMismatch = largestMismatch;
    const int64_t width = std::max<int64_t>(image.width, 1);
    const int64_t height = std::max<int64_t>(image.height, 1);
    if (!holdsItsPixels(image) || !platform::RGBABitmap::make(width, height)) {
        return PlacementProbeResult::make(fontSize, bestSize, bestOffset, bestMismatch);
    }
    // Against an opaque crop only the rendering's ink weighs, so each rendering is drawn and
    // compared in the window of the crop that its ink can reach (the line and a line's
    // height around it) rather than in a bitmap of the whole crop: the same pixels in the
    // same order, hence the same mismatch, at a fraction of the work.
    const bool transparentCrop = hasTransparency(image);
    for (const double size : candidateFontSizes(fontSize)) {
        const platform::Font font = platform::Font::system(size);
        const platform::FontMetrics metrics = textMeasurer_.metrics(font);
        const double lineHeight = std::max(metrics.ascender - metrics.descender + metrics.leading, 1.0);
        const double pad = std::max((caretHeight - lineHeight) * 0.5, 0.0);
        const double margin = std::ceil(lineHeight);
        const double lineWidth = textMeasurer_.width(line, font);
        for (int offset = minimumProbeOffset; offset <= maximumProbeOffset; ++offset) {
            const double y =
                std::max(scaleY * offset + scaleY * (cropRect.maxY() - caretRect.maxY()) + scaleY * pad, 0.0);
            const auto within = [](double value, int64_t limit) {
                return static_cast<int64_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
            };
            const int64_t left = transparentCrop ? 0 : within(std::floor(x - margin), width);
            const int64_t top = transparentCrop ? 0 : within(std::floor(y - margin), height);
            const int64_t right = transparentCrop ? width : within(std::ceil(x + lineWidth + margin), width);
            const int64_t bottom = transparentCrop ? height : within(std::ceil(y + lineHeight + margin), height);
            std::optional<platform::RGBABitmap> rendering = platform::RGBABitmap::make(right - left, bottom - top);
            if (!rendering) {
                continue;  // no pixel of the crop within reach of the ink: nothing weighs
            }
            textMeasurer_.draw(line, font, labelColor(), {x - static_cast<double>(left), y - static_cast<double>(top)},
                               *rendering);
            const double mismatch =
                accumulateMismatch(*rendering, image, left, top, transparentCrop, inverting).mismatch();
            if (mismatch < bestMismatch) {
                bestSize = size;
                bestOffset = offset;
                bestMismatch = mismatch;
            }
        }
    }
    if (!std::isfinite(bestMismatch)) {
        return std::nullopt;
    }
    return PlacementProbeResult::make(fontSize, bestSize, bestOffset, bestMismatch);
}

std::vector<double> OverlayPlacementCalibrator::candidateFontSizes(double size)
{
    const double low = std::max(7.0, 0.75 * size);
    const double high = std::min(40.0, 1.35 * size);
    if (low > high) {
        return {size};
    }
    std::vector<double> sizes;
    for (double value = low; value <= high + 0.001; value += 0.5) {
        sizes.push_back(std::round(2 * value) / 2);
    }
    if (std::none_of(sizes.begin(), sizes.end(),
                     [size](double candidate) { return std::abs(candidate - size) <= 0.01; })) {
        sizes.push_back(size);
        std::sort(sizes.begin(), sizes.end());
    }
    return sizes;
}

double OverlayPlacementCalibrator::renderingMismatch(const platform::RGBABitmap& a, const platform::RGBABitmap& b,
                                                     bool invertingFirstLuminance)
{
    const int64_t width = std::min(a.width, b.width);
    const int64_t height = std::min(a.height, b.height);
    if (width < 1 || height < 1 || !holdsItsPixels(a) || !holdsItsPixels(b)) {
        return largestMismatch;
    }
    std::optional<platform::RGBABitmap> storageA;
    std::optional<platform::RGBABitmap> storageB;
    const platform::RGBABitmap& first = resampled(a, width, height, storageA);
    const platform::RGBABitmap& second = resampled(b, width, height, storageB);
    return accumulateMismatch(first, second, 0, 0, hasTransparency(second), invertingFirstLuminance).mismatch();
}

std::optional<OverlayPlacementCalibrator::GrayscalePixels> OverlayPlacementCalibrator::grayscalePixels(
    const platform::RGBABitmap& image)
{
    if (!holdsItsPixels(image)) {
        return std::nullopt;
    }
    GrayscalePixels gray{.width = image.width, .height = image.height};
    gray.values.reserve(static_cast<size_t>(image.width * image.height));
    for (size_t offset = 0; offset < static_cast<size_t>(4 * image.width * image.height); offset += 4) {
        gray.values.push_back(
            static_cast<uint8_t>(std::min(std::lround(luminance(image.bytes.data() + offset)), 255L)));
    }
    return gray;
}

std::string OverlayPlacementCalibrator::lastLine(std::string_view text)
{
    const size_t lineFeed = text.rfind('\n');
    return std::string(lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1));
}

std::optional<double> OverlayPlacementCalibrator::rowBrightnessOffset(const platform::RGBABitmap& image,
                                                                      const SuggestionOverlayGeometry& geometry)
{
    const std::optional<GrayscalePixels> gray = grayscalePixels(image);
    if (!gray) {
        return std::nullopt;
    }
    const int64_t width = gray->width;
    const int64_t height = gray->height;
    const foundation::Rect& caret = geometry.caretRect;
    const double lineHeight = std::max(caret.maxY() - caret.minY(), 12.0);
    const double scale = std::max(1.0, static_cast<double>(width) / std::max(1.0, caret.maxX() - caret.minX() + 80));
    const int64_t band = std::max<int64_t>(8, std::llround(scale * 40));
    const int64_t span = std::max<int64_t>(8, std::llround(lineHeight));
    if (width < 9 || height < 5) {
        return std::nullopt;
    }

    const int64_t leftBand = width - 8 >= 3 ? std::min(width - 8, band) : 2;
    int64_t rowStart = height / 2 - span;
    rowStart = rowStart < 1 ? 0 : std::min(rowStart, height - 1);
    const int64_t rowEnd = std::min(std::max(std::min(height / 2 + span, height), rowStart + 1), height);
    if (rowEnd - rowStart < 3) {
        return std::nullopt;
    }
    const int64_t leftCount = std::max<int64_t>(leftBand - 1, 1);
    const int64_t rightStart = std::min(leftBand + 1, width - 1);

    const DarkestRow left = darkestRow(*gray, rowStart, rowEnd, 0, leftCount);
    const DarkestRow right = darkestRow(*gray, rowStart, rowEnd, rightStart, width);
    const int64_t leftContrast = std::max<int64_t>(left.maximum - left.average, 0);
    const int64_t rightContrast = right.maximum - right.average;
    const int64_t contrast = rightContrast < 0 ? 0 : std::min(rightContrast, leftContrast);
    if (static_cast<double>(contrast) / 255 < fallbackContrastThreshold) {
        return std::nullopt;
    }
    return static_cast<double>(left.row - right.row);
}

}  // namespace quillora
