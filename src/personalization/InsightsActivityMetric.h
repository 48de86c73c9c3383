#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The amount the statistics chart and breakdown show.
enum class InsightsActivityMetric { wordsAccepted, keystrokesSaved };

template <>
inline constexpr std::array<InsightsActivityMetric, 2> allCases<InsightsActivityMetric>{
    InsightsActivityMetric::wordsAccepted, InsightsActivityMetric::keystrokesSaved};

constexpr std::string_view toRawValue(InsightsActivityMetric metric)
{
    switch (metric) {
    case InsightsActivityMetric::wordsAccepted: return "wordsAccepted";
    case InsightsActivityMetric::keystrokesSaved: return "keystrokesSaved";
    }
    return {};
}

}  // namespace quillora
