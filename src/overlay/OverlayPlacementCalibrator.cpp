// Starting calibrations and recording what they measure.

#include "overlay/OverlayPlacementCalibrator.h"

#include <stdexcept>
#include <utility>

#include "foundation/CancellationToken.h"
#include "overlay/GhostFontSizeStabilizer.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

OverlayPlacementCalibrator::OverlayPlacementCalibrator(std::shared_ptr<WindowScreenshotService> screenshotService,
                                                       std::function<bool()> hasScreenRecording,
                                                       PlacementCalibrationStore store,
                                                       platform::TextMeasurer& textMeasurer,
                                                       platform::UserDefaults& standardUserDefaults)
    : screenshotService(std::move(screenshotService)), hasScreenRecording(std::move(hasScreenRecording)),
      store(std::move(store)), textMeasurer_(textMeasurer), standardUserDefaults_(standardUserDefaults)
{
    if (!this->screenshotService) {
        throw std::invalid_argument("OverlayPlacementCalibrator needs a window screenshot service.");
    }
}

void OverlayPlacementCalibrator::calibratePlacementIfNeeded(const SuggestionOverlayGeometry& geometry,
                                                            const SuggestionOverlayPlacement& placement,
                                                            const FocusedInputContext& context)
{
    foundation::assertMainThread();
    if (placement.mode != SuggestionOverlayMode::inline_ || !geometry.showsAcceptanceHint || context.isSecure ||
        !hasScreenRecording || !hasScreenRecording() || measuredFocusSequences.contains(geometry.focusChangeSequence)) {
        return;
    }
    const CompletionCompatibilityPolicy policy = CompletionCompatibilityPolicy::resolve(context);
    if (!policy.isCompletionEnabled ||
        policy.overlayBehavior != CompletionCompatibilityPolicy::OverlayBehavior::inline_) {
        return;
    }
    std::weak_ptr<OverlayPlacementCalibrator> weakSelf = weak_from_this();
    if (weakSelf.expired()) {
        throw std::logic_error("An OverlayPlacementCalibrator must be owned by a std::shared_ptr.");
    }
    measuredFocusSequences.insert(geometry.focusChangeSequence);
    if (inFlight) {
        inFlight->cancel();
    }
    inFlight = calibrate(std::move(weakSelf), geometry, context);
}

foundation::Task<void> OverlayPlacementCalibrator::calibrate(std::weak_ptr<OverlayPlacementCalibrator> weakSelf,
                                                             SuggestionOverlayGeometry geometry,
                                                             FocusedInputContext context)
{
    try {
        co_await foundation::sleepFor(captureDelay);
    } catch (const foundation::CancellationError&) {
        co_return;
    }
    std::shared_ptr<WindowScreenshotService> service;
    if (const auto self = weakSelf.lock(); self && !foundation::isCurrentTaskCancelled()) {
        service = self->screenshotService;
    } else {
        co_return;
    }
    CalibrationCrop crop;
    try {
        crop = co_await service->captureCalibrationCrop(context);
    } catch (...) {
        // No crop, no measurement: a missing permission or a failed capture changes nothing.
        co_return;
    }
    if (const auto self = weakSelf.lock()) {
        self->measure(crop, geometry, context);
    }
}

void OverlayPlacementCalibrator::measure(const CalibrationCrop& crop, const SuggestionOverlayGeometry& geometry,
                                         const FocusedInputContext& context)
{
    const foundation::Rect fieldFrame =
        context.inputFrameRect.value_or(geometry.inputFrameRect.value_or(crop.cropRect));
    const std::optional<PlacementProbeResult> probe = probePlacement(context.precedingText, crop.image,
                                                                     baseFontSize(geometry, context), crop.cropRect,
                                                                     fieldFrame, context.caretRect);

    const std::string key =
        PlacementCalibrationStore::storageKey(context.bundleIdentifier, PlacementCalibrationStore::fieldKey(context));
    if (probe && probe->isReliable) {
        store.recordMeasurement(probe->verticalOffset, probe->sizeFactor, key);
    } else if (const std::optional<double> offset = rowBrightnessOffset(crop.image, geometry)) {
        // The rows say nothing about size: the factor is only smoothed toward its last value.
        const auto sample = store.samples.find(key);
        store.recordMeasurement(*offset, sample == store.samples.end() ? 1.0 : sample->second.lastSizeFactor, key);
    } else {
        return;
    }
    store.save(standardUserDefaults_);
}

double OverlayPlacementCalibrator::baseFontSize(const SuggestionOverlayGeometry& geometry,
                                                const FocusedInputContext& context)
{
    const std::optional<double> fieldFontSize = geometry.axFontPointSize ? geometry.axFontPointSize
                                                                         : context.axFontPointSize;
    if (fieldFontSize && *fieldFontSize > 0) {
        return *fieldFontSize;
    }
    return ghostFontSizeForCaretHeight(geometry.caretRect.maxY() - geometry.caretRect.minY(), geometry.caretQuality);
}

}  // namespace quillora
