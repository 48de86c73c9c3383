#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// How trustworthy a caret rectangle is; focus tracking decides which applies.
enum class CaretGeometryQuality {
    exact,
    derived,
    estimated,
};

template <>
inline constexpr std::array<CaretGeometryQuality, 3> allCases<CaretGeometryQuality>{
    CaretGeometryQuality::exact,
    CaretGeometryQuality::derived,
    CaretGeometryQuality::estimated,
};

// The name texts use for the quality: "exact", "derived" or "estimated".
constexpr std::string_view toRawValue(CaretGeometryQuality quality)
{
    switch (quality) {
    case CaretGeometryQuality::exact: return "exact";
    case CaretGeometryQuality::derived: return "derived";
    case CaretGeometryQuality::estimated: return "estimated";
    }
    return {};
}

}  // namespace quillora
