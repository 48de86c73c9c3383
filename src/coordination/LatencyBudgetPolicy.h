#pragma once

// Per-stage latency budgets of a suggestion cycle and the debug line that reports breaches.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RawValueEnum.h"
#include "core/SuggestionPipelineDiagnostics.h"

namespace quillora::LatencyBudgetPolicy {

// Stored by the case name.
enum class Stage {
    focusRefresh,
    requestBuild,
    overlayUpdate,
};

constexpr std::string_view toRawValue(Stage stage)
{
    switch (stage) {
    case Stage::focusRefresh: return "focusRefresh";
    case Stage::requestBuild: return "requestBuild";
    case Stage::overlayUpdate: return "overlayUpdate";
    }
    return {};
}

// focusRefresh 16 ms, requestBuild and overlayUpdate 8 ms.
constexpr int64_t budgetMilliseconds(Stage stage) { return stage == Stage::focusRefresh ? 16 : 8; }

struct Breach {
    Stage stage = Stage::focusRefresh;
    int64_t measuredMilliseconds = 0;

    bool operator==(const Breach&) const = default;
};

// The stages whose measured duration exceeds the budget (equal is no breach), in the order
// focus refresh, request build, overlay update; absent durations never breach.
std::vector<Breach> breaches(const SuggestionPipelineDiagnostics& diagnostics);

// "latency budget exceeded: focusRefresh 23ms>16ms, overlayUpdate 9ms>8ms"; none for no breach.
std::optional<std::string> logLine(const std::vector<Breach>& breaches);

// The stage whose duration a field of the diagnostics holds; none for a field without a budget.
std::optional<Stage> stageOf(std::optional<int64_t> SuggestionPipelineDiagnostics::*field);

// Stores a stage's measured duration in its field and, when it exceeds the budget, counts one
// more breach of that stage.
void recordDuration(SuggestionPipelineDiagnostics& diagnostics, Stage stage, int64_t measuredMilliseconds);

}  // namespace quillora::LatencyBudgetPolicy

namespace quillora {

template <>
inline constexpr std::array<LatencyBudgetPolicy::Stage, 3> allCases<LatencyBudgetPolicy::Stage>{
    LatencyBudgetPolicy::Stage::focusRefresh,
    LatencyBudgetPolicy::Stage::requestBuild,
    LatencyBudgetPolicy::Stage::overlayUpdate,
};

}  // namespace quillora
