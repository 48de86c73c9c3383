// The generation task: the stage report through which every coordinator outcome is published.

#include <algorithm>
#include <array>

#include "app/DiagnosticRedactor.h"
#include "coordination/SuggestionCoordinator.h"
#include "foundation/ProcessInfo.h"

namespace quillora {

namespace {

constexpr std::array<std::string_view, 10> acceptanceGateStages{
    "partialVisibleNotReady", "finalReadyAcceptable", "acceptHintVisible",
    "inputMonitoringMissing", "hostTabPassedThrough", "acceptKeySwallowedWhileGenerating",
    "activeSessionMissing",   "staleField",           "secureFieldBlocked",
    "tabConflictLikely",
};

}  // namespace

bool SuggestionCoordinator::isAcceptanceGateStage(std::string_view stage)
{
    return std::find(acceptanceGateStages.begin(), acceptanceGateStages.end(), stage) != acceptanceGateStages.end();
}

void SuggestionCoordinator::reportStage(std::string_view stage, std::string_view message)
{
    reportStage(stage, message, workController->latestWorkID, latestGenerationNumber.value(), {});
}

void SuggestionCoordinator::reportStage(std::string_view stage, std::string_view message, uint64_t workID,
                                        std::optional<uint64_t> generation, std::string_view promptPreview)
{
    if (isAcceptanceGateStage(stage)) {
        update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
            diagnostics.recordAcceptanceGateStage(std::string(stage), executor_.now());
        });
    }
    latestStageMessage.set(std::string(message));

    if (!foundation::ProcessInfo::current().hasArgument("-quillora-debug")) {
        return;
    }
    if (stage == "generating") {
        logger_.dumpBlock(SuggestionDebugLogger::DumpKind::promptInput, stage, workID, generation, promptPreview);
    } else if (stage == "failed") {
        logger_.log("[Suggestion error] stage=failed work=" + std::to_string(workID) +
                        " generation=" + (generation ? std::to_string(*generation) : std::string("n/a")) +
                        " message=" + DiagnosticRedactor::redact(message),
                    SuggestionDebugLogger::redColour);
    }
}

}  // namespace quillora
