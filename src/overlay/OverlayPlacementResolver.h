#pragma once

#include <functional>
#include <optional>

#include "core/FocusedInputContext.h"
#include "core/SuggestionOverlayGeometry.h"
#include "overlay/SuggestionOverlayPlacement.h"

namespace quillora {

// Decides how ghost text is drawn in a field, from the field's compatibility policy and, once
// fields have been calibrated, the calibrated offset and font-size factor of the field. This
// form places from the policy alone: the policy's mode, vertical offset and font-size factor,
// the proportional ghost font, and no placement when the policy hides the overlay. The
// providers are kept but not yet asked.
struct OverlayPlacementResolver {
    // The calibrated vertical offset (points) or font-size factor of a field, or none.
    using CalibrationProvider = std::function<std::optional<double>(const FocusedInputContext&)>;

    CalibrationProvider calibrationOffsetProvider{};
    CalibrationProvider calibrationSizeFactorProvider{};

    // The placement for the geometry of the visible overlay state in the field, or none when
    // the field's policy hides the overlay. Main thread.
    std::optional<SuggestionOverlayPlacement> resolvePlacement(const SuggestionOverlayGeometry& geometry,
                                                               const FocusedInputContext& context) const;
};

}  // namespace quillora
