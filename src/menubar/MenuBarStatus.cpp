#include "menubar/MenuBarStatus.h"

#include <optional>

#include "app/PermissionManager.h"
#include "core/CloudSuggestionProvider.h"
#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "local_models/RuntimeBootstrapModel.h"

namespace quillora {

namespace {

// The provider whose key the engine needs; none for the engines that need no key.
std::optional<CloudSuggestionProvider> keyedProvider(const SuggestionSettingsModel& settings)
{
    const SuggestionEngineKind engine = settings.selectedEngine.value();
    if (engine == SuggestionEngineKind::hybridLocalCloud) {
        return settings.selectedHybridCloudProvider.value();
    }
    return hostedProvider(engine);
}

MenuBarStatus localRuntimeStatus(const MenuBarStatusSources& sources, SuggestionEngineKind engine)
{
    const bool hybrid = engine == SuggestionEngineKind::hybridLocalCloud;
    if (sources.availableModels.value().empty()) {
        return {MenuBarStatusKind::needsAction, std::string("Download a local model for ") +
                                                    (hybrid ? "Hybrid" : "full autocomplete") +
                                                    ". Local assists still work."};
    }
    const RuntimeBootstrapState& state = sources.runtimeState.value();
    // Asked only where a rule reads it, so an idle or failed local engine costs no lookup.
    const auto hybridKeyMissing = [&] {
        return hybrid && !hasSavedCloudKeyForSelectedEngine(sources.suggestionSettings, sources.credentialStore);
    };
    switch (state.kind()) {
    case RuntimeBootstrapState::Kind::starting:
    case RuntimeBootstrapState::Kind::loading: return {MenuBarStatusKind::working, state.message()};
    case RuntimeBootstrapState::Kind::ready:
        return {MenuBarStatusKind::ready, hybridKeyMissing()
                                              ? state.message() + " Cloud refinement is paused until a key is saved."
                                              : state.message()};
    case RuntimeBootstrapState::Kind::failed: return {MenuBarStatusKind::failed, state.message()};
    case RuntimeBootstrapState::Kind::idle:
        return {MenuBarStatusKind::ready, hybridKeyMissing()
                                              ? "Ready local-first. Add a cloud key to enable background refinement."
                                              : "Ready. The model loads when needed."};
    }
    return {MenuBarStatusKind::failed, state.message()};
}

}  // namespace

MenuBarStatusSources MenuBarStatusSources::of(
    const SuggestionSettingsModel& suggestionSettings, const PermissionManager& permissionManager,
    const RuntimeBootstrapModel& runtimeModel,
    const FoundationModelAvailabilityService& foundationModelAvailabilityService,
    const SecureCredentialStore& credentialStore)
{
    return {suggestionSettings,
            permissionManager.accessibilityGranted(),
            permissionManager.publishedInputMonitoringGranted(),
            runtimeModel.publishedAvailableModels(),
            runtimeModel.publishedState(),
            foundationModelAvailabilityService.state,
            credentialStore};
}

bool hasSavedCloudKeyForSelectedEngine(const SuggestionSettingsModel& settings,
                                       const SecureCredentialStore& credentialStore)
{
    const std::optional<CloudSuggestionProvider> provider = keyedProvider(settings);
    return provider && credentialStore.hasValue(credentialKey(*provider));
}

MenuBarStatus menuBarStatusMessage(const MenuBarStatusSources& sources)
{
    const SuggestionSettingsModel& settings = sources.suggestionSettings;
    if (!settings.isGloballyEnabled.value()) {
        return {MenuBarStatusKind::off, "Autocomplete is disabled globally."};
    }
    // Screen Recording is optional and plays no part.
    if (!sources.accessibilityGranted.value() || !sources.inputMonitoringGranted.value()) {
        return {MenuBarStatusKind::needsAction, "Grant the missing permissions to enable suggestions."};
    }
    const SuggestionEngineKind engine = settings.selectedEngine.value();
    if (const std::optional<CloudSuggestionProvider> provider = hostedProvider(engine)) {
        if (hasSavedCloudKeyForSelectedEngine(settings, sources.credentialStore)) {
            // Saving a key checks nothing: it is called working only once a test said so.
            const auto& tests = settings.cloudKeyTestResults.value();
            const auto test = tests.find(*provider);
            if (test == tests.end()) {
                return {MenuBarStatusKind::ready, std::string(displayName(engine)) +
                                                      " uses your saved API key, which has not been tested yet. "
                                                      "Settings (Models) tests it."};
            }
            if (!test->second) {
                return {MenuBarStatusKind::needsAction,
                        "The last test of your saved " + std::string(displayName(*provider)) +
                            " API key failed. Settings (Models) shows why and tests it again."};
            }
            return {MenuBarStatusKind::ready,
                    std::string(displayName(engine)) + " is ready: your saved API key worked when it was tested."};
        }
        return {MenuBarStatusKind::needsAction, "Add your " + std::string(displayName(*provider)) +
                                                    " API key in Settings before using this cloud engine."};
    }
    if (usesLocalModel(engine)) {
        return localRuntimeStatus(sources, engine);
    }
    const FoundationModelAvailabilityState& availability = sources.foundationModelAvailability.value();
    if (!availability.isAvailable) {
        return {MenuBarStatusKind::needsAction, availability.reason};
    }
    return {MenuBarStatusKind::ready, availability.message()};
}

}  // namespace quillora
