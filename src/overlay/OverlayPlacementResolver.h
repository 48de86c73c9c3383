#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/CompatibilityCenterEntry.h"
#include "core/FocusedInputContext.h"
#include "core/SuggestionOverlayGeometry.h"
#include "core/SuggestionOverlayPlacement.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

// Decides how ghost text is drawn in a field: whether at all, in which mode, nudged by how
// much and with the font scaled by which factor. It combines the field's compatibility
// policy, the geometry of the visible overlay state and, through the two providers, the
// field's calibration learned from screen crops. A resolver without providers places from
// the policy alone.
struct OverlayPlacementResolver {
    // The calibrated vertical offset (points) or font-size factor of a field, or none.
    using CalibrationProvider = std::function<std::optional<double>(const FocusedInputContext&)>;
    // The catalogue status of an application, none when the catalogue has no entry for it.
    using CatalogueStatusLookup =
        std::function<std::optional<CompatibilityCenterEntry::Status>(std::string_view bundleIdentifier)>;

    CalibrationProvider calibrationOffsetProvider{};
    CalibrationProvider calibrationSizeFactorProvider{};

    // The placement for the geometry of the visible overlay state in the field, or none when
    // the field's policy hides the overlay. Resolves the field's policy and asks the
    // compatibility catalogue and each provider at most once. Main thread.
    std::optional<SuggestionOverlayPlacement> resolvePlacement(const SuggestionOverlayGeometry& geometry,
                                                               const FocusedInputContext& context) const;

    // The same from the field's policy, already resolved, with the catalogue reached through
    // `catalogueStatus`:
    // - a policy that hides the overlay gives none (no provider is asked);
    // - the mode is the policy's; the offset starts from the policy's, becomes
    //   lineHeightScale(1.0) for an estimated caret in an application whose catalogue status
    //   is fallbackOverlay when the policy has none (the catalogue is asked only for an
    //   estimated caret), and then takes a calibrated offset other than 0 as a constant;
    // - the policy's font-size factor is multiplied by a calibrated factor greater than 0
    //   that differs from 1 by more than 0.001;
    // - the ghost font is monospaced when the policy prefers it and the field frame is tall:
    //   its height H is greater than 0 and at least 80 points or 4 caret heights.
    std::optional<SuggestionOverlayPlacement> resolvePlacement(const SuggestionOverlayGeometry& geometry,
                                                               const FocusedInputContext& context,
                                                               const CompletionCompatibilityPolicy& policy,
                                                               const CatalogueStatusLookup& catalogueStatus) const;
};

}  // namespace quillora
