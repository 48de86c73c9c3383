#pragma once

#include "core/FocusedInputSnapshot.h"
#include "foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// What makes two polls see the same field: the application, the element's role and subrole,
// and the field's frame rounded to whole points, or, for a field without a frame, its element
// identifier. A new accessibility object for a field that reports its frame keeps the
// signature; moving or resizing the field by more than rounding changes it.
struct FocusedInputPollingSignature {
    struct RoundedRect {
        std::int64_t minX = 0;
        std::int64_t minY = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;

        bool operator==(const RoundedRect&) const = default;
    };

    // Exactly one of the two is present.
    struct FieldAnchor {
        std::optional<RoundedRect> roundedInputFrame;
        std::optional<std::string> fallbackElementIdentifier;

        bool operator==(const FieldAnchor&) const = default;
    };

    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::string role;
    std::optional<std::string> subrole;
    FieldAnchor fieldAnchor;

    bool operator==(const FocusedInputPollingSignature&) const = default;

    // The signature of a field context. A frame that cannot be rounded (a coordinate that is
    // not finite, or that does not fit a 64-bit integer once rounded) anchors the field by its
    // element identifier, as a frameless field is.
    static FocusedInputPollingSignature of(const FocusedInputSnapshot& context);

    // Each of minX, minY, width and height rounded to the nearest integer, halves away from
    // zero; none when one cannot be.
    static std::optional<RoundedRect> rounded(const foundation::Rect& frame);
};

}  // namespace quillora
