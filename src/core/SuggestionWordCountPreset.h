#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// How long one suggestion should be; the raw value is the word range ("7-12" is the default).
enum class SuggestionWordCountPreset {
    threeToSeven,
    sevenToTwelve,
    twelveToTwenty,
};

template <>
inline constexpr std::array<SuggestionWordCountPreset, 3> allCases<SuggestionWordCountPreset>{
    SuggestionWordCountPreset::threeToSeven,
    SuggestionWordCountPreset::sevenToTwelve,
    SuggestionWordCountPreset::twelveToTwenty,
};

constexpr std::string_view toRawValue(SuggestionWordCountPreset preset)
{
    switch (preset) {
    case SuggestionWordCountPreset::threeToSeven: return "3-7";
    case SuggestionWordCountPreset::sevenToTwelve: return "7-12";
    case SuggestionWordCountPreset::twelveToTwenty: return "12-20";
    }
    return {};
}

// The word people read for a preset: "Short", "Medium" or "Long".
constexpr std::string_view displayName(SuggestionWordCountPreset preset)
{
    switch (preset) {
    case SuggestionWordCountPreset::threeToSeven: return "Short";
    case SuggestionWordCountPreset::sevenToTwelve: return "Medium";
    case SuggestionWordCountPreset::twelveToTwenty: return "Long";
    }
    return {};
}

}  // namespace quillora
