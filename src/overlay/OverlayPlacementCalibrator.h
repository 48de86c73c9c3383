#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "context/WindowScreenshotService.h"
#include "core/FocusedInputContext.h"
#include "core/SuggestionOverlayGeometry.h"
#include "core/SuggestionOverlayPlacement.h"
#include "foundation/Geometry.h"
#include "foundation/Task.h"
#include "overlay/PlacementCalibrationStore.h"
#include "overlay/PlacementProbeResult.h"
#include "platform/Color.h"
#include "platform/RGBABitmap.h"
#include "platform/TextMeasurer.h"
#include "platform/UserDefaults.h"

namespace quillora {

// Measures from the screen where a field's text really sits and how large it is drawn:
// shortly after ghost text is first shown in a field it captures a crop of the window around
// the caret, renders the last line of the text before the caret in candidate font sizes and
// vertical offsets, and records the best match (or, when no rendering matches well enough,
// the offset that the rows' brightness gives) in its store, which the placement resolver's
// providers read. Each focus-change sequence is calibrated at most once per process.
//
// Main thread only. Create it with std::make_shared: a calibration task holds it weakly and
// ends at its next step once it is released. Nothing here is reported or logged: a
// calibration that cannot measure ends without changing the store.
class OverlayPlacementCalibrator : public std::enable_shared_from_this<OverlayPlacementCalibrator> {
public:
    // An image as one 8-bit gray value per pixel, row by row from the top.
    struct GrayscalePixels {
        std::vector<uint8_t> values;
        int64_t width = 0;
        int64_t height = 0;

        bool operator==(const GrayscalePixels&) const = default;
    };

    // Seconds between a show and the capture of its crop.
    static constexpr double captureDelay = 0.18;
    static constexpr int minimumProbeOffset = -6;
    static constexpr int maximumProbeOffset = 6;
    // Pixels whose comparison weight is not above it are skipped.
    static constexpr double coverageThreshold = 0.03;
    // Alpha bytes below it mark an image that has transparency.
    static constexpr int opaqueAlphaThreshold = 250;
    static constexpr double fallbackContrastThreshold = 0.12;

    // The text colour the probe renders with: the colour of labels.
    static platform::Color labelColor() { return platform::Color::black(); }

    // `store` is saved to `standardUserDefaults` after every recorded measurement. The
    // measurer renders the probe's candidates in its system font. Throws
    // std::invalid_argument without a screenshot service.
    OverlayPlacementCalibrator(std::shared_ptr<WindowScreenshotService> screenshotService,
                               std::function<bool()> hasScreenRecording, PlacementCalibrationStore store,
                               platform::TextMeasurer& textMeasurer, platform::UserDefaults& standardUserDefaults);

    // Captures the calibration crops.
    std::shared_ptr<WindowScreenshotService> screenshotService;
    // Whether Screen Recording is granted, asked at each calibration; calibration needs it.
    std::function<bool()> hasScreenRecording;
    PlacementCalibrationStore store;
    // The focus-change sequences for which a calibration was started; only grows.
    std::set<uint64_t> measuredFocusSequences{};
    // The running calibration, if any.
    std::optional<foundation::Task<void>> inFlight{};

    // Called each time ghost text has been shown at `geometry` with `placement` in the field
    // `context`. Starts a calibration when, in this order: the placement is inline, the
    // geometry shows the accept hint, the field is not secure, Screen Recording is granted,
    // the geometry's focus-change sequence was never calibrated, and the field's policy has
    // completion on and inline ghost text. It then marks the sequence (whatever the outcome),
    // cancels the calibration in flight and starts a task that waits captureDelay, captures
    // the crop and records what it measures.
    void calibratePlacementIfNeeded(const SuggestionOverlayGeometry& geometry,
                                    const SuggestionOverlayPlacement& placement, const FocusedInputContext& context);

    // Renders the last line of `text` in each candidate size around `fontSize` and each
    // offset from -6 to 6 points, positioned as in the crop (from the field's left edge, the
    // line's top at the caret's top, or the line centred on a taller caret), and keeps the
    // rendering that matches `image` best; ties keep the smaller size, then the smaller
    // offset. The rendering is compared as dark text when most of the crop is light, else
    // inverted, as light text. None without text to render or without a finite best
    // mismatch.
    std::optional<PlacementProbeResult> probePlacement(std::string_view text, const platform::RGBABitmap& image,
                                                       double fontSize, foundation::Rect cropRect,
                                                       foundation::Rect fieldFrame, foundation::Rect caretRect);

    // The font sizes the probe tries around `size`: from max(7, 0.75 × size) to
    // min(40, 1.35 × size) in steps of 0.5, each rounded to a half point, with `size` itself
    // inserted in order unless a size lies within 0.01 of it; just [size] when that range is
    // empty.
    static std::vector<double> candidateFontSizes(double size);

    // How far rendering `a` is from crop `b`, 0 for identical: the weighted root mean square
    // of their luminance difference (a's inverted when asked) and, when b has transparency,
    // of their alpha difference, over the pixels that a (or a more opaque b) covers, ÷ 255.
    // Both are compared at the smaller width and height (scaled without interpolation). The
    // largest finite double when there is nothing to compare.
    static double renderingMismatch(const platform::RGBABitmap& a, const platform::RGBABitmap& b,
                                    bool invertingFirstLuminance);

    // The image's pixels as gray values, as drawn into a zeroed gray bitmap without alpha:
    // the luminance of each pixel's premultiplied colour. None for an image without pixels.
    static std::optional<GrayscalePixels> grayscalePixels(const platform::RGBABitmap& image);

    // The part of `text` after its last line feed: all of it without one, empty when it ends
    // with one.
    static std::string lastLine(std::string_view text);

    // The offset, in rows, between the darkest text-like row beside the caret (a band at the
    // crop's left) and the darkest text-like row of the rest of the crop; none for a crop
    // smaller than 9 × 5 pixels, with fewer than 3 rows around its middle, or whose rows lack
    // contrast.
    static std::optional<double> rowBrightnessOffset(const platform::RGBABitmap& image,
                                                     const SuggestionOverlayGeometry& geometry);

    // The font size a calibration starts from: the field font size of the geometry, else of
    // the context, when greater than 0; else the ghost font size for the geometry's caret.
    static double baseFontSize(const SuggestionOverlayGeometry& geometry, const FocusedInputContext& context);

private:
    static foundation::Task<void> calibrate(std::weak_ptr<OverlayPlacementCalibrator> weakSelf,
                                            SuggestionOverlayGeometry geometry, FocusedInputContext context);
    // Probes the crop (or falls back to the rows' brightness) and records what it measures.
    void measure(const CalibrationCrop& crop, const SuggestionOverlayGeometry& geometry,
                 const FocusedInputContext& context);

    platform::TextMeasurer& textMeasurer_;
    platform::UserDefaults& standardUserDefaults_;
};

}  // namespace quillora
