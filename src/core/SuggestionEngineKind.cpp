#include "core/SuggestionEngineKind.h"

namespace quillora {

std::string_view displayName(SuggestionEngineKind engine)
{
    switch (engine) {
    case SuggestionEngineKind::appleIntelligence: return "Apple Intelligence [BETA]";
    case SuggestionEngineKind::llamaOpenSource: return "Open Source";
    case SuggestionEngineKind::hybridLocalCloud: return "Hybrid";
    case SuggestionEngineKind::openAICloud: return "OpenAI Cloud";
    case SuggestionEngineKind::anthropicCloud: return "Anthropic Cloud";
    case SuggestionEngineKind::grokCloud: return "Grok Cloud";
    }
    return {};
}

}  // namespace quillora
