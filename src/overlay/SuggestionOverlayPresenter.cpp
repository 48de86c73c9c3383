#include "overlay/SuggestionOverlayPresenter.h"

#include <cmath>

#include "output/SuggestionTextNormalization.h"

namespace quillora {

namespace {

bool within(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

bool rectsWithin(const foundation::Rect& a, const foundation::Rect& b, double tolerance)
{
    return within(a.x, b.x, tolerance) && within(a.y, b.y, tolerance) && within(a.width, b.width, tolerance) &&
           within(a.height, b.height, tolerance);
}

// The applied calibration of the field in the calibrator's store as it is now: the one of its
// web page's domain, else of its application.
std::optional<PlacementCalibrationStore::Sample> appliedCalibration(
    const std::weak_ptr<OverlayPlacementCalibrator>& weakCalibrator, const FocusedInputContext& context)
{
    const std::shared_ptr<OverlayPlacementCalibrator> calibrator = weakCalibrator.lock();
    if (!calibrator) {
        return std::nullopt;
    }
    return calibrator->store.appliedSample(context.bundleIdentifier, PlacementCalibrationStore::fieldKey(context));
}

}  // namespace

bool isDisplayEquivalent(const SuggestionOverlayGeometry& geometry, const SuggestionOverlayGeometry& other,
                         double tolerance)
{
    if (!rectsWithin(geometry.caretRect, other.caretRect, tolerance)) {
        return false;
    }
    if (geometry.inputFrameRect.has_value() != other.inputFrameRect.has_value() ||
        (geometry.inputFrameRect && !rectsWithin(*geometry.inputFrameRect, *other.inputFrameRect, tolerance))) {
        return false;
    }
    if (geometry.caretQuality != other.caretQuality) {
        return false;
    }
    if (geometry.observedCharWidth.has_value() != other.observedCharWidth.has_value() ||
        (geometry.observedCharWidth && !within(*geometry.observedCharWidth, *other.observedCharWidth, tolerance))) {
        return false;
    }
    return geometry.isRightToLeft == other.isRightToLeft && geometry.showsAcceptanceHint == other.showsAcceptanceHint;
}

OverlayPlacementResolver::CalibrationProvider SuggestionOverlayPresenter::calibrationOffsetProvider(
    const std::shared_ptr<OverlayPlacementCalibrator>& calibrator)
{
    return [weakCalibrator = std::weak_ptr(calibrator)](const FocusedInputContext& context) -> std::optional<double> {
        const auto sample = appliedCalibration(weakCalibrator, context);
        return sample ? std::optional(sample->smoothedOffset) : std::nullopt;
    };
}

OverlayPlacementResolver::CalibrationProvider SuggestionOverlayPresenter::calibrationSizeFactorProvider(
    const std::shared_ptr<OverlayPlacementCalibrator>& calibrator)
{
    return [weakCalibrator = std::weak_ptr(calibrator)](const FocusedInputContext& context) -> std::optional<double> {
        const auto sample = appliedCalibration(weakCalibrator, context);
        return sample ? std::optional(sample->smoothedSizeFactor) : std::nullopt;
    };
}

std::optional<std::string> SuggestionOverlayPresenter::present(const std::string& text,
                                                               const SuggestionOverlayGeometry& geometry,
                                                               const FocusedInputContext& context,
                                                               const OverlayState& currentState) const
{
    if (normalizedSuggestionText(text).empty()) {
        std::string reason = "Overlay hidden because the suggestion text was empty.";
        overlayController->hide(reason);
        return reason;
    }
    const std::optional<SuggestionOverlayPlacement> placement = placementResolver.resolvePlacement(geometry, context);
    if (!placement) {
        std::string reason = "Overlay hidden because compatibility policy disables inline display.";
        overlayController->hide(reason);
        return reason;
    }
    const bool sameTextVisible = currentState.isVisible() && currentState.text() == text;
    if (sameTextVisible && isDisplayEquivalent(geometry, currentState.geometry(), displayTolerance)) {
        return std::nullopt;
    }
    overlayController->show(text, geometry, *placement);
    if (calibrator) {
        calibrator->calibratePlacementIfNeeded(geometry, *placement, context);
    }
    if (!sameTextVisible) {
        return "Displayed ghost text near the caret.";
    }
    const SuggestionOverlayGeometry& previous = currentState.geometry();
    if (!rectsWithin(previous.caretRect, geometry.caretRect, displayTolerance)) {
        return "Moved ghost text to the latest caret position.";
    }
    if (previous.caretQuality != geometry.caretQuality) {
        return "Updated ghost text styling for the latest caret quality.";
    }
    return "Updated ghost text layout for the latest input bounds.";
}

}  // namespace quillora
