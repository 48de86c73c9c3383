#include "coordination/LatencyBudgetPolicy.h"

#include <utility>

namespace quillora::LatencyBudgetPolicy {

std::vector<Breach> breaches(const SuggestionPipelineDiagnostics& diagnostics)
{
    std::vector<Breach> result;
    const auto check = [&result](Stage stage, const std::optional<int64_t>& measured) {
        if (measured && *measured > budgetMilliseconds(stage)) {
            result.push_back({stage, *measured});
        }
    };
    check(Stage::focusRefresh, diagnostics.focusRefreshMilliseconds);
    check(Stage::requestBuild, diagnostics.requestBuildMilliseconds);
    check(Stage::overlayUpdate, diagnostics.overlayUpdateMilliseconds);
    return result;
}

std::optional<Stage> stageOf(std::optional<int64_t> SuggestionPipelineDiagnostics::*field)
{
    if (field == &SuggestionPipelineDiagnostics::focusRefreshMilliseconds) {
        return Stage::focusRefresh;
    }
    if (field == &SuggestionPipelineDiagnostics::requestBuildMilliseconds) {
        return Stage::requestBuild;
    }
    if (field == &SuggestionPipelineDiagnostics::overlayUpdateMilliseconds) {
        return Stage::overlayUpdate;
    }
    return std::nullopt;
}

void recordDuration(SuggestionPipelineDiagnostics& diagnostics, Stage stage, int64_t measuredMilliseconds)
{
    const auto [duration, breaches] = [&] {
        switch (stage) {
        case Stage::focusRefresh:
            return std::pair(&SuggestionPipelineDiagnostics::focusRefreshMilliseconds,
                             &SuggestionPipelineDiagnostics::focusRefreshBudgetBreachCount);
        case Stage::requestBuild:
            return std::pair(&SuggestionPipelineDiagnostics::requestBuildMilliseconds,
                             &SuggestionPipelineDiagnostics::requestBuildBudgetBreachCount);
        case Stage::overlayUpdate: break;
        }
        return std::pair(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                         &SuggestionPipelineDiagnostics::overlayUpdateBudgetBreachCount);
    }();
    diagnostics.*duration = measuredMilliseconds;
    if (measuredMilliseconds > budgetMilliseconds(stage)) {
        ++(diagnostics.*breaches);
    }
}

std::optional<std::string> logLine(const std::vector<Breach>& breaches)
{
    if (breaches.empty()) {
        return std::nullopt;
    }
    std::string line = "latency budget exceeded: ";
    for (size_t index = 0; index < breaches.size(); ++index) {
        const Breach& breach = breaches[index];
        if (index > 0) {
            line += ", ";
        }
        line += toRawValue(breach.stage);
        line += ' ' + std::to_string(breach.measuredMilliseconds) + "ms>" +
                std::to_string(budgetMilliseconds(breach.stage)) + "ms";
    }
    return line;
}

}  // namespace quillora::LatencyBudgetPolicy
