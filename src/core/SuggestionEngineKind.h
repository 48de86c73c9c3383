#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The engine that produces suggestions; the settings keep it by its case name.
enum class SuggestionEngineKind {
    appleIntelligence,
    llamaOpenSource,
    hybridLocalCloud,
    openAICloud,
    anthropicCloud,
    grokCloud,
};

template <>
inline constexpr std::array<SuggestionEngineKind, 6> allCases<SuggestionEngineKind>{
    SuggestionEngineKind::appleIntelligence, SuggestionEngineKind::llamaOpenSource,
    SuggestionEngineKind::hybridLocalCloud,  SuggestionEngineKind::openAICloud,
    SuggestionEngineKind::anthropicCloud,    SuggestionEngineKind::grokCloud,
};

constexpr std::string_view toRawValue(SuggestionEngineKind engine)
{
    switch (engine) {
    case SuggestionEngineKind::appleIntelligence: return "appleIntelligence";
    case SuggestionEngineKind::llamaOpenSource: return "llamaOpenSource";
    case SuggestionEngineKind::hybridLocalCloud: return "hybridLocalCloud";
    case SuggestionEngineKind::openAICloud: return "openAICloud";
    case SuggestionEngineKind::anthropicCloud: return "anthropicCloud";
    case SuggestionEngineKind::grokCloud: return "grokCloud";
    }
    return {};
}

// The name status texts, the support report and the settings window show, such as "Hybrid".
std::string_view displayName(SuggestionEngineKind engine);

// Whether the engine can be chosen on this system: every engine but the on-device one, which
// needs the platform's system language model (Linux has none, so there it never can).
bool isSelectable(SuggestionEngineKind engine);

// True for the two engines that need the local model runtime (the open-source and the
// hybrid engine).
constexpr bool usesLocalModel(SuggestionEngineKind engine)
{
    return engine == SuggestionEngineKind::llamaOpenSource || engine == SuggestionEngineKind::hybridLocalCloud;
}

}  // namespace quillora
