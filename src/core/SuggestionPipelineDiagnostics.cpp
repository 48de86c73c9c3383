#include "core/SuggestionPipelineDiagnostics.h"

#include <utility>

namespace quillora {

void SuggestionPipelineDiagnostics::recordAcceptanceGateStage(std::string stage, foundation::WallTime at)
{
    acceptanceGateStages.push_back(std::move(stage));
    if (acceptanceGateStages.size() > kMaxAcceptanceGateStages) {
        acceptanceGateStages.erase(acceptanceGateStages.begin(),
                                   acceptanceGateStages.end() - static_cast<std::ptrdiff_t>(kMaxAcceptanceGateStages));
    }
    lastUpdatedAt = at;
}

std::optional<std::string> SuggestionPipelineDiagnostics::summaryLine() const
{
    std::vector<std::string> parts;
    const auto addDuration = [&](const char* label, const std::optional<int64_t>& milliseconds) {
        if (milliseconds) {
            parts.push_back(std::string(label) + " " + std::to_string(*milliseconds) + "ms");
        }
    };
    addDuration("debounce", debounceMilliseconds);
    addDuration("AX", focusRefreshMilliseconds);
    addDuration("prompt", requestBuildMilliseconds);
    addDuration("gen", generationMilliseconds);
    addDuration("cloud", hybridRefinementMilliseconds);
    addDuration("overlay", overlayUpdateMilliseconds);
    if (!acceptanceGateStages.empty()) {
        parts.push_back("accept " + acceptanceGateStages.back());
    }
    if (parts.empty()) {
        return std::nullopt;
    }

    constexpr const char* separator = " \u00B7 ";
    std::string line = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        line += separator;
        line += parts[i];
    }
    const int64_t dropped = staleResultDropCount + hybridRefinementDropCount;
    if (dropped >= 1) {
        line += separator;
        line += "dropped " + std::to_string(dropped);
    }
    return line;
}

}  // namespace quillora
