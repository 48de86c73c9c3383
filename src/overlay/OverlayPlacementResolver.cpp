#include "overlay/OverlayPlacementResolver.h"

#include <cmath>
#include <variant>

namespace quillora {

namespace {

// The offset with a calibrated constant added: to a constant, beside a scale, or alone.
VerticalAlignmentOffset addingConstant(const VerticalAlignmentOffset& offset, double calibrated)
{
    using Offset = VerticalAlignmentOffset;
    if (const auto* constant = std::get_if<Offset::Constant>(&offset.value)) {
        return Offset::constant(constant->value + calibrated);
    }
    if (const auto* scale = std::get_if<Offset::LineHeightScale>(&offset.value)) {
        return Offset::lineHeightPlusConstant(scale->scale, calibrated);
    }
    if (const auto* both = std::get_if<Offset::LineHeightPlusConstant>(&offset.value)) {
        return Offset::lineHeightPlusConstant(both->scale, both->constant + calibrated);
    }
    return Offset::constant(calibrated);
}

std::optional<CompatibilityCenterEntry::Status> catalogueStatusOf(std::string_view bundleIdentifier)
{
    const CompatibilityCenterEntry* entry = CompatibilityCenterEntry::entryForBundleIdentifier(bundleIdentifier);
    return entry == nullptr ? std::nullopt : std::optional(entry->status);
}

}  // namespace

std::optional<SuggestionOverlayPlacement> OverlayPlacementResolver::resolvePlacement(
    const SuggestionOverlayGeometry& geometry, const FocusedInputContext& context) const
{
    return resolvePlacement(geometry, context, CompletionCompatibilityPolicy::resolve(context), catalogueStatusOf);
}

std::optional<SuggestionOverlayPlacement> OverlayPlacementResolver::resolvePlacement(
    const SuggestionOverlayGeometry& geometry, const FocusedInputContext& context,
    const CompletionCompatibilityPolicy& policy, const CatalogueStatusLookup& catalogueStatus) const
{
    SuggestionOverlayMode mode = SuggestionOverlayMode::inline_;
    switch (policy.overlayBehavior) {
    case CompletionCompatibilityPolicy::OverlayBehavior::hidden: return std::nullopt;
    case CompletionCompatibilityPolicy::OverlayBehavior::inline_: mode = SuggestionOverlayMode::inline_; break;
    case CompletionCompatibilityPolicy::OverlayBehavior::textMirror: mode = SuggestionOverlayMode::textMirror; break;
    }

    VerticalAlignmentOffset offset = policy.verticalAlignmentOffset;
    // Applications known to report a caret only roughly draw their text a line lower.
    if (geometry.caretQuality == CaretGeometryQuality::estimated &&
        catalogueStatus(context.bundleIdentifier) == CompatibilityCenterEntry::Status::fallbackOverlay &&
        offset == VerticalAlignmentOffset::none()) {
        offset = VerticalAlignmentOffset::lineHeightScale(1.0);
    }
    if (calibrationOffsetProvider) {
        if (const std::optional<double> calibrated = calibrationOffsetProvider(context);
            calibrated && *calibrated != 0) {
            offset = addingConstant(offset, *calibrated);
        }
    }

    double factor = policy.fontSizeAdjustmentFactor;
    if (calibrationSizeFactorProvider) {
        if (const std::optional<double> calibrated = calibrationSizeFactorProvider(context);
            calibrated && *calibrated > 0 && std::abs(*calibrated - 1) > 0.001) {
            factor *= *calibrated;
        }
    }

    bool monospaced = false;
    if (policy.prefersMonospacedGhostFont && geometry.inputFrameRect) {
        const double fieldHeight = geometry.inputFrameRect->maxY() - geometry.inputFrameRect->minY();
        const double caretHeight = geometry.caretRect.maxY() - geometry.caretRect.minY();
        monospaced = fieldHeight > 0 && (fieldHeight >= 80 || 4 * caretHeight <= fieldHeight);
    }

    return SuggestionOverlayPlacement{
        .caretRect = geometry.caretRect,
        .inputFrameRect = geometry.inputFrameRect,
        .mode = mode,
        .isRightToLeft = geometry.isRightToLeft,
        .verticalAlignmentOffset = offset,
        .fontSizeAdjustmentFactor = factor,
        .usesMonospacedGhostFont = monospaced,
    };
}

}  // namespace quillora
