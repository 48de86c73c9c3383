#include "settings/tabs/CloudAPIKeysSection.h"

#include "core/SecureCredentialStore.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/UserDefaults.h"

namespace quillora {

namespace {

// The field of a provider among the three of one kind, for the const and the mutable state.
template <class State>
auto& keyField(State& state, CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::anthropic: return state.anthropicKey;
    case CloudSuggestionProvider::grok: return state.grokKey;
    case CloudSuggestionProvider::openAI: break;
    }
    return state.openAIKey;
}

template <class State>
auto& modelIDField(State& state, CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::anthropic: return state.anthropicModelID;
    case CloudSuggestionProvider::grok: return state.grokModelID;
    case CloudSuggestionProvider::openAI: break;
    }
    return state.openAIModelID;
}

}  // namespace

std::string keyFieldLabel(CloudSuggestionProvider provider) { return std::string(displayName(provider)) + " API Key"; }

std::string modelFieldLabel(CloudSuggestionProvider provider) { return std::string(displayName(provider)) + " model"; }

std::string& cloudKeyText(SettingsViewState& state, CloudSuggestionProvider provider)
{
    return keyField(state, provider);
}

const std::string& cloudKeyText(const SettingsViewState& state, CloudSuggestionProvider provider)
{
    return keyField(state, provider);
}

std::string& initialCloudKeyText(SettingsViewState& state, CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::anthropic: return state.initialAnthropicKey;
    case CloudSuggestionProvider::grok: return state.initialGrokKey;
    case CloudSuggestionProvider::openAI: break;
    }
    return state.initialOpenAIKey;
}

std::string& cloudModelIDText(SettingsViewState& state, CloudSuggestionProvider provider)
{
    return modelIDField(state, provider);
}

const std::string& cloudModelIDText(const SettingsViewState& state, CloudSuggestionProvider provider)
{
    return modelIDField(state, provider);
}

void loadCloudProviderKeys(SettingsViewState& state, const SecureCredentialStore& credentials,
                           const platform::UserDefaults& userDefaults)
{
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        const std::optional<foundation::Bytes> data = credentials.read(credentialKey(provider));
        std::string text = data ? std::string(data->begin(), data->end()) : std::string();
        cloudKeyText(state, provider) = foundation::text::isValidUtf8(text) ? std::move(text) : std::string();
    }
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        initialCloudKeyText(state, provider) = cloudKeyText(state, provider);
        cloudModelIDText(state, provider) = configuredModelID(provider, userDefaults);
    }
}

void saveCloudProviderKey(std::string_view keyText, CloudSuggestionProvider provider,
                          const SecureCredentialStore& credentials)
{
    const std::string trimmed = foundation::text::trim(keyText);
    if (trimmed.empty()) {
        credentials.deleteValue(credentialKey(provider));
        return;
    }
    credentials.write(std::span(reinterpret_cast<const uint8_t*>(trimmed.data()), trimmed.size()),
                      credentialKey(provider));
}

void persistCloudModelID(std::string_view modelIDText, CloudSuggestionProvider provider,
                         platform::UserDefaults& userDefaults)
{
    const std::string trimmed = foundation::text::trim(modelIDText);
    if (trimmed.empty() || trimmed == defaultModelID(provider)) {
        userDefaults.remove(modelIDDefaultsKey(provider));
        return;
    }
    userDefaults.set(modelIDDefaultsKey(provider), trimmed);
}

std::vector<CloudSuggestionProvider> saveCloudProviderKeys(SettingsViewState& state,
                                                           const SecureCredentialStore& credentials,
                                                           platform::UserDefaults& userDefaults)
{
    std::vector<CloudSuggestionProvider> changed;
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        if (cloudKeyText(state, provider) != initialCloudKeyText(state, provider)) {
            changed.push_back(provider);
        }
    }
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        saveCloudProviderKey(cloudKeyText(state, provider), provider, credentials);
    }
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        persistCloudModelID(cloudModelIDText(state, provider), provider, userDefaults);
    }
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        initialCloudKeyText(state, provider) = cloudKeyText(state, provider);
    }
    std::erase_if(changed, [&](CloudSuggestionProvider provider) { return cloudKeyText(state, provider).empty(); });
    return changed;
}

void clearCloudProviderKeys(SettingsViewState& state, const SecureCredentialStore& credentials)
{
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        cloudKeyText(state, provider).clear();
        initialCloudKeyText(state, provider).clear();
    }
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        credentials.deleteValue(credentialKey(provider));
    }
    state.cloudConnectionResults.clear();
}

void resetCloudModelIDsToDefaults(SettingsViewState& state, platform::UserDefaults& userDefaults)
{
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        userDefaults.remove(modelIDDefaultsKey(provider));
    }
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        cloudModelIDText(state, provider) = std::string(defaultModelID(provider));
    }
}

std::string connectionStatusText(const SettingsViewState& state, CloudSuggestionProvider provider)
{
    if (state.testingCloudProviders.contains(provider)) {
        return std::string(CloudAPIKeysSection::testingText);
    }
    const auto result = state.cloudConnectionResults.find(provider);
    return result != state.cloudConnectionResults.end() ? result->second.message
                                                        : std::string(CloudAPIKeysSection::notTestedText);
}

MenuBarStatusColorRole connectionStatusColor(const SettingsViewState& state, CloudSuggestionProvider provider)
{
    const auto result = state.cloudConnectionResults.find(provider);
    if (state.testingCloudProviders.contains(provider) || result == state.cloudConnectionResults.end()) {
        return MenuBarStatusColorRole::secondary;
    }
    switch (result->second.outcome) {
    case CloudConnectionTestResult::Outcome::notConfigured: return MenuBarStatusColorRole::orange;
    case CloudConnectionTestResult::Outcome::success: return MenuBarStatusColorRole::green;
    case CloudConnectionTestResult::Outcome::failure: return MenuBarStatusColorRole::red;
    }
    return MenuBarStatusColorRole::secondary;
}

}  // namespace quillora
