// Accept keys the coordinator cannot use: the ownership window, passing a key through,
// declining it at visible ghost text, swallowing it, and the stage labels of refusals.

#include "coordination/SuggestionCoordinator.h"
#include "foundation/Text.h"

namespace quillora {

bool SuggestionCoordinator::ownsAcceptKey() const
{
    if (executor_.now() <= acceptKeyOwnedUntil) {
        return true;
    }
    const OverlayState& overlay = overlayState.value();
    return overlay.isVisible() && overlay.geometry().showsAcceptanceHint;
}

void SuggestionCoordinator::extendAcceptKeyOwnership(double seconds)
{
    acceptKeyOwnedUntil = std::max(acceptKeyOwnedUntil, executor_.now() + seconds);
}

bool SuggestionCoordinator::passAcceptKeyThrough(const std::string& message, const std::string& stage)
{
    if (stage != "inputMonitoringMissing" && ownsAcceptKey()) {
        return swallowAcceptKeyForHint(message, stage);
    }
    invalidateWork();
    clearActiveSession(true);
    hideOverlay(message);
    state.set(SuggestionDebugState::idle());
    reportStage(stage, message);
    return false;
}

bool SuggestionCoordinator::handleAcceptWithoutReadySession(const std::string& message, const std::string& stage)
{
    if (!overlayState.value().isVisible()) {
        return passAcceptKeyThrough(message, stage);
    }
    if (!interactionState.activeSession && state.value().kind() == SuggestionDebugState::Kind::generating &&
        stage == "activeSessionMissing") {
        // A streaming partial that the accept handling could not take as shown: the field is no
        // longer the one it was streamed for. It goes like any ghost text that no longer fits.
        reportStage("partialVisibleNotReady", "Visible partial suggestion no longer matched the focused field.");
        reportStage("acceptKeySwallowedWhileGenerating", "Accept key swallowed while streaming; no text inserted.");
    }
    invalidateWork();
    clearActiveSession(true);
    hideOverlay("Overlay hidden because the visible suggestion was no longer acceptable.");
    state.set(SuggestionDebugState::idle());
    reportStage(stage, message);
    // The user pressed the key at visible ghost text.
    return true;
}

bool SuggestionCoordinator::swallowAcceptKeyForHint(const std::string& message, const std::string& stage)
{
    reportStage(stage, "Accept key swallowed to avoid host Tab movement while the visible hint was shown. " + message);
    return true;
}

std::string SuggestionCoordinator::acceptanceBlockStage(const std::string& reason, const FocusSnapshot& snapshot) const
{
    if (foundation::text::containsCaseInsensitive(reason, "secure")) {
        return "secureFieldBlocked";
    }
    if (hasTabConflictRisk(snapshot)) {
        return "tabConflictLikely";
    }
    return "acceptanceDisabled";
}

std::string SuggestionCoordinator::acceptancePreparationStage(const std::string& reason)
{
    const std::string lowered = foundation::text::lowercased(reason);
    const auto contains = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
    if (contains("focused field changed") || contains("changed or disappeared") || contains("stale")) {
        return "staleField";
    }
    if (contains("no valid suggestion") || contains("no visible ghost text")) {
        return "activeSessionMissing";
    }
    return "hostTabPassedThrough";
}

}  // namespace quillora
