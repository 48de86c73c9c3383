#pragma once

#include <optional>
#include <string>

#include "core/CloudSuggestionProvider.h"
#include "core/SuggestionEngineKind.h"

namespace quillora {

// What the settings window says, under the engine choice, about where prompts and keys go.
struct CloudPrivacyDisclosure {
    std::string modeSummary{};
    std::string providerSummary{};
    std::string promptSummary{};
    // Two sentences: the clipboard's, then the screen's.
    std::string auxiliaryContextSummary{};
    std::string keyStorageSummary{};
    std::string diagnosticsSummary{};
    // Hybrid only.
    std::optional<std::string> latencySummary{};
    // Cloud-only engines only.
    std::optional<std::string> cloudOnlyWarning{};

    // The hybrid provider counts only for the hybrid engine; a cloud-only engine names its own
    // provider. `refinementWindow` is in seconds (the window within which the router accepts a
    // hybrid refinement).
    static CloudPrivacyDisclosure build(SuggestionEngineKind engine, CloudSuggestionProvider hybridProvider,
                                        bool clipboardContextReachesCloud, bool screenContextReachesCloud,
                                        double refinementWindow);

    bool operator==(const CloudPrivacyDisclosure&) const = default;
};

}  // namespace quillora
