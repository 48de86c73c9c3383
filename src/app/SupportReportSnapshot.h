#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/VisualContextStatus.h"
#include "foundation/WallTime.h"

namespace quillora {

// What the safe debug report says: the program's configuration and state, with no private
// content (counts and flags only; file names and paths are redacted when rendered).
struct SupportReportSnapshot {
    foundation::WallTime generatedAt{};
    std::string appVersion{};
    // "unknown" when the bundle has none.
    std::string bundleIdentifier{};
    std::string operatingSystemVersion{};
    // The architecture the program was built for.
    std::string hardwareArchitecture{};
    bool accessibilityGranted = false;
    bool inputMonitoringGranted = false;
    bool screenRecordingGranted = false;
    bool isGloballyEnabled = false;
    std::string selectedEngineLabel{};
    std::string selectedWordCountLabel{};
    bool isClipboardContextEnabled = false;
    bool isScreenContextEnabled = false;
    VisualContextStatus visualContextStatus{};
    bool isLowPowerModeEnabled = false;
    bool isAutomaticLowPowerModeEnabled = false;
    bool isAutomaticLowPowerModeActive = false;
    bool isUltraLightModeEnabled = false;
    bool isAutocorrectEnabled = false;
    bool areEmojiSuggestionsEnabled = false;
    bool showIndicator = false;
    bool showSuggestionHint = false;
    // The label of the next-chunk accept shortcut.
    std::string acceptanceKeyLabel{};
    int64_t disabledAppCount = 0;
    int64_t appProfileCount = 0;
    bool isPersonalizationEnabled = false;
    bool learnsFromAcceptedCompletions = false;
    int64_t dictionaryEntryCount = 0;
    int64_t learnedPhraseCount = 0;
    // The runtime state's message, "Idle" when idle.
    std::string runtimeStateSummary{};
    std::optional<std::string> selectedModelFilename{};
    int64_t availableModelCount = 0;
    std::string modelsDirectoryPath{};
    // How often each main-thread stage of a suggestion went over its latency budget since the
    // program started (focus refresh, request build, overlay update).
    int64_t focusRefreshBudgetBreachCount = 0;
    int64_t requestBuildBudgetBreachCount = 0;
    int64_t overlayUpdateBudgetBreachCount = 0;

    bool operator==(const SupportReportSnapshot&) const = default;
};

}  // namespace quillora
