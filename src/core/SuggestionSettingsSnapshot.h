#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ApplicationProfileRule.h"
#include "core/CloudSuggestionProvider.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionEngineKind.h"
#include "core/SuggestionLanguagePreference.h"
#include "core/SuggestionWordCountPreset.h"
#include "platform/HardwareInfo.h"

namespace quillora {

// An immutable copy of the settings that steer suggestions, built by the settings store and
// held by the coordinator; a default snapshot holds the settings' defaults. Equality compares
// the sets by membership, the profile map by key and profile, and the lists in order.
struct SuggestionSettingsSnapshot {
    bool isGloballyEnabled = true;
    // Applications in which autocomplete is off.
    std::set<std::string> disabledAppBundleIdentifiers{};
    // Applications a profile explicitly switches on.
    std::set<std::string> enabledAppBundleIdentifiers{};
    std::map<std::string, ApplicationProfileRule> applicationProfilesByBundleIdentifier{};
    SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
    // The hosted provider that refines local suggestions in the hybrid engine.
    CloudSuggestionProvider selectedHybridCloudProvider = CloudSuggestionProvider::openAI;
    SuggestionWordCountPreset selectedWordCountPreset = SuggestionWordCountPreset::sevenToTwelve;
    bool isClipboardContextEnabled = false;
    bool isScreenContextEnabled = false;
    // The effective low-power flag (the user's switch or the automatic one).
    bool isLowPowerModeEnabled = false;
    bool isUltraLightModeEnabled = false;
    bool isAutocorrectEnabled = true;
    bool areEmojiSuggestionsEnabled = true;
    bool isMultiLineEnabled = false;
    std::vector<std::string> recentEmojiSelections{};
    std::optional<SuggestionContextMode> contextModeOverride{};
    SuggestionLanguagePreference writingLanguagePreference = SuggestionLanguagePreference::automatic;
    std::string userName{};
    std::vector<std::string> writingStyleRules{};
    int64_t debounceMilliseconds = 15;
    int64_t focusPollIntervalMilliseconds = 80;

    // The debounce the coordinator starts from: at least 260 ms in ultra-light mode, else at
    // least 180 ms in low-power mode; with neither mode on, at most 40 ms on an Intel
    // machine (whose chip family the build fixes).
    int64_t effectiveDebounceMilliseconds(platform::ChipFamily chipFamily = platform::buildChipFamily()) const;
    // The user's profile of the application, pointing into this snapshot; none without one.
    const ApplicationProfileRule* applicationProfile(const std::string& bundleIdentifier) const;

    bool operator==(const SuggestionSettingsSnapshot&) const = default;
};

}  // namespace quillora
