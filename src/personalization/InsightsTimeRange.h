#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The days the statistics tab shows: today, the last 7 or 30 days, or every recorded day.
enum class InsightsTimeRange { day, week, month, allTime };

template <>
inline constexpr std::array<InsightsTimeRange, 4> allCases<InsightsTimeRange>{
    InsightsTimeRange::day, InsightsTimeRange::week, InsightsTimeRange::month, InsightsTimeRange::allTime};

constexpr std::string_view toRawValue(InsightsTimeRange range)
{
    switch (range) {
    case InsightsTimeRange::day: return "day";
    case InsightsTimeRange::week: return "week";
    case InsightsTimeRange::month: return "month";
    case InsightsTimeRange::allTime: return "allTime";
    }
    return {};
}

}  // namespace quillora
