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
        // The visible text is a streaming partial that is not final yet. The user pressed the key
        // at text on the screen: the final result takes the key's first chunk as soon as it is
        // shown.
        reportStage("partialVisibleNotReady", "Visible partial suggestion is still streaming and is not final.");
        const uint64_t workID = workController->latestWorkID;
        if (queuedPartialAccept_ && queuedPartialAccept_->workID == workID) {
            reportStage("acceptKeySwallowedWhileGenerating",
                        "Additional accept key swallowed while one queued accept was already pending.");
            return true;
        }
        queuedPartialAccept_ = QueuedPartialAccept{
            .workID = workID, .shownText = overlayState.value().text(), .shortcut = acceptShortcut_};
        acceptKeyQueued_ = true;
        reportStage("acceptKeySwallowedWhileGenerating",
                    "Accept key queued while streaming; the final suggestion will accept its first chunk.");
        return true;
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
