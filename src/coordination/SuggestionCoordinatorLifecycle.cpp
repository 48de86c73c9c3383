// Permission and settings changes, stop and model switching.

#include <string>

#include "coordination/SuggestionCoordinator.h"
#include "core/SuggestionSettingsModel.h"
#include "prompting/SuggestionEligibility.h"

namespace quillora {

void SuggestionCoordinator::handlePermissionChange()
{
    if (permissionManager_->inputMonitoringGranted()) {
        acceptanceController_->suggestionCoordinator = weak_from_this();
        acceptanceController_->start();
    } else {
        acceptanceController_->stop();
    }
    refreshAvailability();
    if (!availabilityBlockReason(focusModel_->snapshot())) {
        handleFocusedFieldChange(focusModel_->snapshot());
    }
}

void SuggestionCoordinator::handleSettingsChange(const SuggestionSettingsSnapshot& snapshot)
{
    if (snapshot == settingsSnapshot) {
        return;
    }
    const SuggestionEngineKind previousEngine = settingsSnapshot.selectedEngine;
    const SuggestionWordCountPreset previousPreset = settingsSnapshot.selectedWordCountPreset;
    settingsSnapshot = snapshot;
    syncAcceptanceKeys();

    forgetSideStateAndWork();
    resetEngineCache();
    clearActiveSession(true);
    hideOverlay("Overlay hidden because autocomplete settings changed.");
    state.set(SuggestionDebugState::idle());

    if (snapshot.selectedEngine != previousEngine) {
        latestStageMessage.set("Updated autocomplete engine to " + std::string(displayName(snapshot.selectedEngine)) +
                               ".");
        if (!usesLocalModel(snapshot.selectedEngine) && localRuntimeReleaseRequester) {
            localRuntimeReleaseRequester();
        }
    } else if (snapshot.selectedWordCountPreset != previousPreset) {
        latestStageMessage.set("Updated suggestion length to " +
                               std::string(displayName(snapshot.selectedWordCountPreset)) + ".");
    } else {
        latestStageMessage.set("Updated autocomplete settings.");
    }

    visualContextCoordinator_->resetVisualContext(true);
    if (isScreenContextEligible(focusModel_->snapshot())) {
        if (const std::optional<FocusedInputSnapshot> input = focusModel_->snapshot().context) {
            visualContextCoordinator_->updateVisualContext(*input);
        }
    }
    if (!availabilityBlockReason(focusModel_->snapshot())) {
        scheduleGeneration(0);
    }
}

void SuggestionCoordinator::syncAcceptanceKeys()
{
    const auto* store = dynamic_cast<const SuggestionSettingsModel*>(suggestionSettings_.get());
    if (store == nullptr) {
        return;
    }
    SuggestionAcceptanceController& controller = *acceptanceController_;
    controller.wordAcceptanceKeyCode = store->acceptanceKeyCode.value();
    controller.wordAcceptanceModifiers = store->acceptanceKeyModifiers.value();
    controller.phraseAcceptanceKeyCode = store->phraseAcceptanceKeyCode.value();
    controller.phraseAcceptanceModifiers = store->phraseAcceptanceKeyModifiers.value();
    controller.fullAcceptanceKeyCode = store->fullAcceptanceKeyCode.value();
    controller.fullAcceptanceModifiers = store->fullAcceptanceKeyModifiers.value();
}

void SuggestionCoordinator::stop()
{
    acceptanceController_->stop();
    forgetSideStateAndWork();
    resetEngineCache();
    visualContextCoordinator_->resetVisualContext(true);
    hideOverlay("Overlay hidden because Quillora stopped observing suggestions.");
    inputMonitor_->shouldProcessEvent = nullptr;
    inputMonitor_->onEvent = nullptr;
    inputMonitor_->onSuppressedSyntheticInput = nullptr;
    overlayController_->onStateChange = nullptr;
    visualContextCoordinator_->onStateChange = nullptr;
    visualContextCoordinator_->onInjectedContextReady = nullptr;
}

void SuggestionCoordinator::handleRuntimeModelReload()
{
    forgetSideStateAndWork();
    resetEngineCache();
    interactionState.contextBuffer.reset();
    interactionState.activeSession.reset();
    interactionState.pendingInsertionConsumedCount.reset();
    interactionState.reuseHistory.removeAllSnapshots();
    visualContextCoordinator_->resetVisualContext(true);
    clearActiveSession(true);
    hideOverlay("Overlay hidden because the runtime model is switching.");
    state.set(SuggestionDebugState::idle());
    latestStageMessage.set("Idle: runtime model switching reset active suggestion state.");
}

void SuggestionCoordinator::handleAvailableModelsChange()
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (availabilityBlockReason(snapshot) || !snapshot.context ||
        !isEligibleForSuggestion(snapshot.context->precedingText)) {
        return;
    }
    scheduleGeneration(0);
}

void SuggestionCoordinator::forgetSideStateAndWork()
{
    // Work goes first, so that a task resuming later finds itself superseded before it can
    // read the state cleared below.
    invalidateWork();
    frozenSideContext_.reset();
    lastScheduledContextKey.reset();
    holdAnchor = false;
}

}  // namespace quillora
