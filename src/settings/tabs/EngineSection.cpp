#include "settings/tabs/EngineSection.h"

#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "settings/SettingsView.h"

namespace quillora {

std::string cloudProviderKeyStatusTitle(CloudSuggestionProvider provider, const SecureCredentialStore* credentials,
                                        const platform::UserDefaults* userDefaults, CloudKeyTestState test)
{
    const bool hasKey = credentials != nullptr && credentials->hasValue(credentialKey(provider));
    const std::string modelID = userDefaults != nullptr ? configuredModelID(provider, *userDefaults)
                                                        : std::string(defaultModelID(provider));
    if (!hasKey) {
        return modelID + " - add a key below";
    }
    switch (test) {
    case CloudKeyTestState::untested: return modelID + " - API key saved, not tested yet";
    case CloudKeyTestState::testing: return modelID + " - API key saved, testing it";
    case CloudKeyTestState::worked: return modelID + " - API key saved and tested";
    case CloudKeyTestState::failed: return modelID + " - API key saved, but its test failed";
    }
    return modelID;
}

namespace {

CloudKeyTestState keyTestState(const SuggestionSettingsModel& settings, CloudSuggestionProvider provider,
                               const std::set<CloudSuggestionProvider>& testing)
{
    if (testing.contains(provider)) {
        return CloudKeyTestState::testing;
    }
    const auto& results = settings.cloudKeyTestResults.value();
    const auto result = results.find(provider);
    if (result == results.end()) {
        return CloudKeyTestState::untested;
    }
    return result->second ? CloudKeyTestState::worked : CloudKeyTestState::failed;
}

}  // namespace

CloudPrivacyDisclosure cloudPrivacyDisclosure(const SuggestionSettingsModel& settings)
{
    const bool ultraLight = settings.isUltraLightModeEnabled.value();
    return CloudPrivacyDisclosure::build(settings.selectedEngine.value(), settings.selectedHybridCloudProvider.value(),
                                         settings.isClipboardContextEnabled.value() && !ultraLight,
                                         settings.isScreenContextEnabled.value() && !ultraLight,
                                         EngineSection::refinementWindow);
}

EngineSectionPresentation engineSection(const SuggestionSettingsModel& settings,
                                        const FoundationModelAvailabilityState& availability,
                                        const SecureCredentialStore* credentials,
                                        const platform::UserDefaults* userDefaults,
                                        const std::set<CloudSuggestionProvider>& testing)
{
    EngineSectionPresentation section;
    section.selectedEngine = settings.selectedEngine.value();
    for (const SuggestionEngineKind engine : allCases<SuggestionEngineKind>) {
        const bool enabled = isSelectable(engine) &&
                             (engine != SuggestionEngineKind::appleIntelligence || availability.isAvailable);
        std::string title(displayName(engine));
        if (!enabled) {
            // The one reason it cannot be chosen, in the list itself.
            std::string reason = isSelectable(engine)
                                     ? availability.message()
                                     : std::string(FoundationModelAvailabilityService::unsupportedSystemMessage);
            if (reason.ends_with('.')) {
                reason.pop_back();
            }
            title += " \u2014 " + reason;
        }
        section.engineItems.push_back({std::move(title), engine, enabled});
    }
    switch (section.selectedEngine) {
    case SuggestionEngineKind::appleIntelligence: section.availability = availability.message(); break;
    case SuggestionEngineKind::llamaOpenSource: break;
    case SuggestionEngineKind::hybridLocalCloud: {
        HybridEngineRows rows;
        rows.refinementProvider = settings.selectedHybridCloudProvider.value();
        for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
            rows.providerItems.push_back({std::string(displayName(provider)), provider, true});
        }
        rows.keyStatus = cloudProviderKeyStatusTitle(rows.refinementProvider, credentials, userDefaults,
                                                     keyTestState(settings, rows.refinementProvider, testing));
        rows.promptSummary = cloudPrivacyDisclosure(settings).promptSummary;
        section.hybrid = std::move(rows);
        break;
    }
    case SuggestionEngineKind::openAICloud:
    case SuggestionEngineKind::anthropicCloud:
    case SuggestionEngineKind::grokCloud: {
        const CloudSuggestionProvider provider = *hostedProvider(section.selectedEngine);
        section.cloud = CloudEngineRows{
            std::string(displayName(provider)),
            cloudProviderKeyStatusTitle(provider, credentials, userDefaults, keyTestState(settings, provider, testing)),
            cloudPrivacyDisclosure(settings).cloudOnlyWarning};
        break;
    }
    }
    return section;
}

EngineSectionPresentation engineSection(const SettingsView& view)
{
    const auto& services = view.services();
    const FoundationModelAvailabilityState availability =
        services.foundationModelAvailabilityService ? services.foundationModelAvailabilityService->state.value()
                                                    : FoundationModelAvailabilityState::unavailable(
                                                          FoundationModelAvailabilityService::unsupportedSystemMessage);
    return engineSection(*services.suggestionSettings, availability, view.credentialStore(),
                         view.standardUserDefaults(), view.state().testingCloudProviders);
}

}  // namespace quillora
