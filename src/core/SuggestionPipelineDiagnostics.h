#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/WallTime.h"

namespace quillora {

// Timings and counters of the latest suggestion cycle. Durations are whole milliseconds; an
// absent one was not measured in the cycle.
struct SuggestionPipelineDiagnostics {
    static constexpr size_t kMaxAcceptanceGateStages = 8;

    // Refreshing the focus before the request.
    std::optional<int64_t> focusRefreshMilliseconds{};
    // Building the request and prompt.
    std::optional<int64_t> requestBuildMilliseconds{};
    // The engine's time.
    std::optional<int64_t> generationMilliseconds{};
    // Until a hosted refinement arrived.
    std::optional<int64_t> hybridRefinementMilliseconds{};
    std::optional<int64_t> overlayUpdateMilliseconds{};
    // The debounce applied.
    std::optional<int64_t> debounceMilliseconds{};
    // Results dropped because newer work had started.
    int64_t staleResultDropCount = 0;
    int64_t hybridRefinementDropCount = 0;
    // How often each main-thread stage took longer than its latency budget since the program
    // started, so that a debug report shows it.
    int64_t focusRefreshBudgetBreachCount = 0;
    int64_t requestBuildBudgetBreachCount = 0;
    int64_t overlayUpdateBudgetBreachCount = 0;
    // The latest acceptance-gate stage labels, oldest first, at most 8.
    std::vector<std::string> acceptanceGateStages{};
    // When acceptanceGateStages last changed.
    std::optional<foundation::WallTime> lastUpdatedAt{};

    bool operator==(const SuggestionPipelineDiagnostics&) const = default;

    // Appends a stage label, keeps the last eight and stamps lastUpdatedAt.
    void recordAcceptanceGateStage(std::string stage, foundation::WallTime at);

    // The "Autocomplete timing" line of the menu bar, such as
    // "debounce 55ms · gen 212ms · accept tab-accepted-chunk · dropped 2"; none when no timing
    // and no stage is known.
    std::optional<std::string> summaryLine() const;
};

}  // namespace quillora
