#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// Where a catalogue model sits between speed and quality. Its raw value is the case name.
enum class RuntimeModelTier { fastest, fast, balanced, quality, proQuality };

template <>
inline constexpr std::array<RuntimeModelTier, 5> allCases<RuntimeModelTier>{
    RuntimeModelTier::fastest, RuntimeModelTier::fast,       RuntimeModelTier::balanced,
    RuntimeModelTier::quality, RuntimeModelTier::proQuality,
};

constexpr std::string_view toRawValue(RuntimeModelTier tier)
{
    switch (tier) {
    case RuntimeModelTier::fastest: return "fastest";
    case RuntimeModelTier::fast: return "fast";
    case RuntimeModelTier::balanced: return "balanced";
    case RuntimeModelTier::quality: return "quality";
    case RuntimeModelTier::proQuality: return "proQuality";
    }
    return {};
}

}  // namespace quillora
