#include "core/OverlayState.h"

#include <cmath>
#include <cstdint>

#include "foundation/Text.h"

namespace quillora {

namespace {

// A coordinate truncated toward zero. Focus tracking delivers finite coordinates; anything
// else is named rather than converted, and finite values beyond the integer range are clamped.
std::string truncatedCoordinate(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    constexpr double lowest = -9223372036854775808.0;  // -2^63, exactly representable
    if (value <= lowest) {
        return std::to_string(INT64_MIN);
    }
    if (value >= -lowest) {
        return std::to_string(INT64_MAX);
    }
    return std::to_string(static_cast<int64_t>(value));
}

}  // namespace

std::string OverlayState::debugDescription() const
{
    if (!visible_) {
        return reason_;
    }
    return "Showing " + std::to_string(foundation::text::characterCount(text_)) + " characters near (" +
           truncatedCoordinate(geometry_.caretRect.minX()) + ", " + truncatedCoordinate(geometry_.caretRect.minY()) +
           ") using " + std::string(toRawValue(geometry_.caretQuality)) + " caret geometry.";
}

}  // namespace quillora
