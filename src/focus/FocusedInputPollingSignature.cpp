#include "focus/FocusedInputPollingSignature.h"

#include <cmath>

namespace quillora {

namespace {

// Rounded half away from zero, when the result is an int64_t.
std::optional<std::int64_t> roundedInteger(double value)
{
    const double rounded = std::round(value);
    // -2^63 is exact as a double; 2^63 is the first value past the range.
    constexpr double lowest = -9223372036854775808.0;
    if (!std::isfinite(rounded) || rounded < lowest || rounded >= -lowest) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::optional<FocusedInputPollingSignature::RoundedRect> FocusedInputPollingSignature::rounded(
    const foundation::Rect& frame)
{
    const auto minX = roundedInteger(frame.minX());
    const auto minY = roundedInteger(frame.minY());
    const auto width = roundedInteger(std::abs(frame.width));
    const auto height = roundedInteger(std::abs(frame.height));
    if (!minX || !minY || !width || !height) {
        return std::nullopt;
    }
    return RoundedRect{*minX, *minY, *width, *height};
}

FocusedInputPollingSignature FocusedInputPollingSignature::of(const FocusedInputSnapshot& context)
{
    FieldAnchor anchor;
    if (context.inputFrameRect) {
        anchor.roundedInputFrame = rounded(*context.inputFrameRect);
    }
    if (!anchor.roundedInputFrame) {
        anchor.fallbackElementIdentifier = context.elementIdentifier;
    }
    return {context.bundleIdentifier, context.processIdentifier, context.role, context.subrole, std::move(anchor)};
}

}  // namespace quillora
