#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The hosted providers; stored by the case name.
enum class CloudSuggestionProvider {
    openAI,
    anthropic,
    grok,
};

template <>
inline constexpr std::array<CloudSuggestionProvider, 3> allCases<CloudSuggestionProvider>{
    CloudSuggestionProvider::openAI,
    CloudSuggestionProvider::anthropic,
    CloudSuggestionProvider::grok,
};

constexpr std::string_view toRawValue(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return "openAI";
    case CloudSuggestionProvider::anthropic: return "anthropic";
    case CloudSuggestionProvider::grok: return "grok";
    }
    return {};
}

}  // namespace quillora
