#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/CloudSuggestionProvider.h"
#include "menubar/MenuBarStatus.h"
#include "settings/frame/SettingsViewState.h"

namespace quillora {

class SecureCredentialStore;

namespace platform {
class UserDefaults;
}

// The "Cloud API Keys" section of the Models tab: the three providers' keys, saved to the
// keychain or cleared, a connection test after each changed key, and the model identifiers.
// The keys live only in the window's state and the keychain: never in the user defaults, a
// log line or a shown field.
struct CloudAPIKeysSection {
    static constexpr std::string_view note =
        "Local autocomplete stays on this computer. Saved provider keys live in the desktop keyring (Secret Service) "
        "and are only used when you choose Hybrid or a cloud engine.";
    static constexpr std::string_view saveKeysButton = "Save Keys";
    static constexpr std::string_view saveKeysSymbol = "lock";
    static constexpr std::string_view clearKeysButton = "Clear Keys";
    static constexpr std::string_view advancedModelIDsTitle = "Advanced Model IDs";
    static constexpr std::string_view useDefaultsButton = "Use Defaults";
    static constexpr std::string_view testingText = "Testing...";
    static constexpr std::string_view notTestedText = "Not tested.";
};

// "OpenAI API Key", "Anthropic API Key", "Grok API Key".
std::string keyFieldLabel(CloudSuggestionProvider provider);
// "OpenAI model", "Anthropic model", "Grok model".
std::string modelFieldLabel(CloudSuggestionProvider provider);

// The window's fields of a provider.
std::string& cloudKeyText(SettingsViewState& state, CloudSuggestionProvider provider);
const std::string& cloudKeyText(const SettingsViewState& state, CloudSuggestionProvider provider);
std::string& initialCloudKeyText(SettingsViewState& state, CloudSuggestionProvider provider);
std::string& cloudModelIDText(SettingsViewState& state, CloudSuggestionProvider provider);
const std::string& cloudModelIDText(const SettingsViewState& state, CloudSuggestionProvider provider);

// Fills the key fields and their copies from the keychain (a key that cannot be read or is not
// UTF-8 gives an empty field) and the identifier fields from the user defaults. Leaves running
// tests and results alone.
void loadCloudProviderKeys(SettingsViewState& state, const SecureCredentialStore& credentials,
                           const platform::UserDefaults& userDefaults);

// Writes the trimmed key, or deletes it when nothing is left; a failed write is not reported
// (the next test shows it).
void saveCloudProviderKey(std::string_view keyText, CloudSuggestionProvider provider,
                          const SecureCredentialStore& credentials);

// Stores the trimmed identifier, or removes it when nothing is left or it is the default.
void persistCloudModelID(std::string_view modelIDText, CloudSuggestionProvider provider,
                         platform::UserDefaults& userDefaults);

// "Save Keys": writes or deletes all three keys, stores the identifiers and takes the key texts
// as the new copies. Returns the providers to test, in order: those whose key text changed
// (exactly, before trimming) and is not empty. The fields keep what was typed.
std::vector<CloudSuggestionProvider> saveCloudProviderKeys(SettingsViewState& state,
                                                           const SecureCredentialStore& credentials,
                                                           platform::UserDefaults& userDefaults);

// "Clear Keys": empties the fields, their copies, the stored keys and the results. Tests under
// way go on and store their results when they end.
void clearCloudProviderKeys(SettingsViewState& state, const SecureCredentialStore& credentials);

// "Use Defaults": removes the three stored identifiers at once and shows the defaults; keys and
// tests are not touched.
void resetCloudModelIDsToDefaults(SettingsViewState& state, platform::UserDefaults& userDefaults);

// "Testing..." while a test runs, else the last result's message, else "Not tested.".
std::string connectionStatusText(const SettingsViewState& state, CloudSuggestionProvider provider);
// Secondary while testing or untested; else orange, green or red by the result's outcome.
MenuBarStatusColorRole connectionStatusColor(const SettingsViewState& state, CloudSuggestionProvider provider);

}  // namespace quillora
