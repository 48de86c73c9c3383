#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/FocusedInputContext.h"
#include "core/OverlayState.h"
#include "core/SuggestionOverlayControlling.h"
#include "core/SuggestionOverlayGeometry.h"
#include "overlay/OverlayPlacementCalibrator.h"
#include "overlay/OverlayPlacementResolver.h"

namespace quillora {

// True when drawing at `other` would look the same as at `geometry`: caret rectangles and
// input frames (both absent, or each of x, y, width and height) within `tolerance` points,
// the same caret quality, observed character widths both absent or within the tolerance, and
// the same direction and accept-hint flags. The focus-change sequence and the font size are
// not compared.
bool isDisplayEquivalent(const SuggestionOverlayGeometry& geometry, const SuggestionOverlayGeometry& other,
                         double tolerance);

// The suggestion coordinator's way to the overlay: decides whether ghost text has to be
// drawn, moved or restyled at all, has the overlay controller draw it with the field's
// placement, lets the placement calibrator measure what was drawn, and says in one sentence
// what happened. Main thread only.
struct SuggestionOverlayPresenter {
    static constexpr double displayTolerance = 0.75;

    std::shared_ptr<SuggestionOverlayControlling> overlayController;
    OverlayPlacementResolver placementResolver{};
    // Without a calibrator no calibration is started.
    std::shared_ptr<OverlayPlacementCalibrator> calibrator{};

    // The resolver's providers of the smoothed offset and size factor of a field's applied
    // calibration (its web page's domain, else its application) in the calibrator's store at
    // the time of each call; none without one, or once the calibrator is gone.
    static OverlayPlacementResolver::CalibrationProvider calibrationOffsetProvider(
        const std::shared_ptr<OverlayPlacementCalibrator>& calibrator);
    static OverlayPlacementResolver::CalibrationProvider calibrationSizeFactorProvider(
        const std::shared_ptr<OverlayPlacementCalibrator>& calibrator);

    // Shows `text` at `geometry` in the field `context`, given what the overlay shows now.
    // Returns the message for the coordinator's latestOverlayMessage, or none when nothing had
    // to change: a text empty once normalised hides with "Overlay hidden because the
    // suggestion text was empty."; a field whose policy hides the overlay hides with "Overlay
    // hidden because compatibility policy disables inline display."; the same text at an
    // equivalent geometry draws nothing; otherwise the text is drawn and the message says
    // whether it was displayed, moved, restyled or laid out again.
    std::optional<std::string> present(const std::string& text, const SuggestionOverlayGeometry& geometry,
                                       const FocusedInputContext& context, const OverlayState& currentState) const;
};

}  // namespace quillora
