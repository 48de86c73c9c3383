#include "core/SuggestionEngineKind.h"

#include "platform/OnDeviceLanguageModel.h"

namespace quillora {

std::string_view displayName(SuggestionEngineKind engine)
{
    switch (engine) {
    case SuggestionEngineKind::appleIntelligence: return "System Model [BETA]";
    case SuggestionEngineKind::llamaOpenSource: return "Open Source";
    case SuggestionEngineKind::hybridLocalCloud: return "Hybrid";
    case SuggestionEngineKind::openAICloud: return "OpenAI Cloud";
    case SuggestionEngineKind::anthropicCloud: return "Anthropic Cloud";
    case SuggestionEngineKind::grokCloud: return "Grok Cloud";
    }
    return {};
}

bool isSelectable(SuggestionEngineKind engine)
{
    return engine != SuggestionEngineKind::appleIntelligence || platform::systemOnDeviceLanguageModel() != nullptr;
}

}  // namespace quillora
