#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/CloudSuggestionProvider.h"
#include "core/RuntimeModelOption.h"
#include "core/SettingsTab.h"
#include "core/ShortcutType.h"
#include "core/SuggestionContextMode.h"
#include "engines/CloudConnectionTestResult.h"

namespace quillora {

// The word-count choice of an application profile being edited; `inherit` keeps the global one.
enum class ProfileWordCountOverride { inherit, threeToSeven, sevenToTwelve, twelveToTwenty };

// An inline assist (autocorrect, emoji) of an application profile being edited.
enum class ProfileInlineAssistOverride { inherit, enabled, disabled };

// What the settings window's tabs share while the window is open: half-filled forms, the
// selected tab and the sheets shown. Never persisted; a new window starts from these values, and
// a tab switch keeps them all.
struct SettingsViewState {
    bool isImportingLocalModel = false;
    std::optional<std::string> localModelImportMessage;
    SettingsTab selectedSettingsTab = SettingsTab::general;

    std::string profileBundleIdentifier;
    std::string profileDisplayName;
    std::string profileInstructions;
    bool profileAutocompleteEnabled = true;
    ProfileWordCountOverride profileWordCountOverride = ProfileWordCountOverride::inherit;
    std::optional<SuggestionContextMode> profileContextModeOverride;
    ProfileInlineAssistOverride profileAutocorrectOverride = ProfileInlineAssistOverride::inherit;
    ProfileInlineAssistOverride profileEmojiOverride = ProfileInlineAssistOverride::inherit;

    std::string dictionaryTrigger;
    std::string dictionaryReplacement;
    std::string dictionaryNote;

    std::string openAIKey;
    std::string anthropicKey;
    std::string grokKey;
    std::string initialOpenAIKey;
    std::string initialAnthropicKey;
    std::string initialGrokKey;
    std::string openAIModelID = "gpt-4.1-mini";
    std::string anthropicModelID = "claude-3-5-haiku-20241022";
    std::string grokModelID = "grok-4.3";
    std::set<CloudSuggestionProvider> testingCloudProviders;
    // The last finished connection test of each provider.
    std::map<CloudSuggestionProvider, CloudConnectionTestResult> cloudConnectionResults;
    // The installed model whose deletion waits for the user's confirmation.
    std::optional<RuntimeModelOption> pendingDeletionModel;

    std::optional<std::string> supportReportMessage;
    bool isShowingChangelog = false;
    std::optional<ShortcutType> recordingShortcutType;

    bool operator==(const SettingsViewState&) const = default;
};

}  // namespace quillora
