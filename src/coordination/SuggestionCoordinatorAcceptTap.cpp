// The accept tap's entry points and the screenshot hold.

#include "coordination/SuggestionCoordinator.h"
#include "foundation/Text.h"
#include "input/KeyDownDeliveryScope.h"
#include "output/SuggestionSuppressionEvaluation.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

bool SuggestionCoordinator::acceptKeyMayAct()
{
    if (screenCaptureHold || !permissionManager_->inputMonitoringGranted()) {
        return false;
    }
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (!snapshot.context) {
        return false;
    }
    const FocusedInputContext context =
        FocusedInputContext::fromSnapshot(*snapshot.context, latestGenerationNumber.value().value_or(0));
    return CompletionCompatibilityPolicy::resolve(context).allowsTabAcceptance;
}

bool SuggestionCoordinator::canAcceptSuggestion()
{
    const OverlayState overlay = overlayState.value();
    if (!overlay.isVisible() || !acceptKeyMayAct()) {
        return false;
    }
    if (overlay.geometry().showsAcceptanceHint) {
        return true;
    }
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (shownPartialSession(*snapshot.context)) {
        return true;
    }
    return interactionState.prepareAcceptance(*snapshot.context, overlay, ShortcutType::word).ready() != nullptr;
}

bool SuggestionCoordinator::keepsAcceptKey()
{
    if (canAcceptSuggestion()) {
        return true;
    }
    // The accept handling keeps a key pressed at ghost text it cannot use (a suggestion gone
    // stale) and one pressed right after the last chunk of a suggestion, for the next one: such
    // a key reaching the application would move the focus from under the user's eyes.
    if (!acceptKeyMayAct()) {
        return false;
    }
    return overlayState.value().isVisible() ||
           (!interactionState.activeSession && postExhaustionArm && postExhaustionArm->isOpen(executor_.now()));
}

void SuggestionCoordinator::holdForScreenshotShortcut()
{
    if (!overlayState.value().isVisible()) {
        return;
    }
    const FocusSnapshot snapshot = focusModel_->snapshot();
    screenCaptureHold = ScreenCaptureHold{
        .originalBundleIdentifier = snapshot.context ? std::optional<std::string>(snapshot.context->bundleIdentifier)
                                                     : std::nullopt,
    };
    invalidateWork();
    reportStage("screen-capture-hold", "Preserving visible suggestion during screenshot shortcut.");
}

void SuggestionCoordinator::handlePassThroughKey(const KeystrokeEditAction& action)
{
    const std::optional<uint64_t> serial = currentKeyDownSerial();
    if (serial && lastKeyDownReport && lastKeyDownReport->serial == *serial) {
        // The input monitor has already handled this key-down.
        return;
    }
    const bool changed = applyPassThroughKey(action);
    if (serial) {
        lastKeyDownReport = KeyDownReport{
            .serial = *serial,
            .firstReporter = KeyDownReport::Reporter::acceptTap,
            .changedSuggestion = changed,
        };
    }
}

void SuggestionCoordinator::handlePointerPress()
{
    // The focus model reads the field the click went to only a moment later, and until then
    // describes the field before it.
    acceptKeyOwnedUntil = foundation::WallTime::distantPast();
    postExhaustionArm.reset();
    pendingQueuedAcceptSuffix.reset();
    shownPartial_.reset();
    const SuggestionDebugState::Kind kind = state.value().kind();
    if (overlayState.value().isVisible() || interactionState.activeSession ||
        kind == SuggestionDebugState::Kind::debouncing || kind == SuggestionDebugState::Kind::generating) {
        dropVisibleSuggestion("Overlay hidden because the user clicked.");
    }
}

bool SuggestionCoordinator::applyPassThroughKey(const KeystrokeEditAction& action)
{
    if (!overlayState.value().isVisible()) {
        return false;
    }
    switch (action.kind()) {
    case KeystrokeEditAction::Kind::deleteBackward:
        if (reuseAfterDeleteBackward()) {
            return true;
        }
        break;
    case KeystrokeEditAction::Kind::deleteForward:
        dropVisibleSuggestion("Overlay hidden because forward delete invalidated the active suggestion.");
        return false;
    case KeystrokeEditAction::Kind::insert:
        if (action.text().empty()) {
            break;
        }
        if (const std::optional<FocusedInputContext> context = optimisticContextAfterTyping(action.text())) {
            if (reuseRecentSuggestion(*context, "cached-reuse-keystroke", false)) {
                return true;
            }
            if (interactionState.activeSession) {
                const ActiveSuggestionSession session = *interactionState.activeSession;
                if (advanceTypedThrough(action.text(), session)) {
                    return true;
                }
            }
        }
        break;
    case KeystrokeEditAction::Kind::other: break;
    }
    dropVisibleSuggestion("Overlay hidden because the visible suggestion became stale.");
    return false;
}

void SuggestionCoordinator::dropVisibleSuggestion(const std::string& reason)
{
    invalidateAndHide(reason, true);
    state.set(SuggestionDebugState::idle());
    holdAnchor = false;
}

bool SuggestionCoordinator::reuseAfterDeleteBackward()
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (!snapshot.context || snapshot.context->selection.length != 0 || snapshot.context->precedingText.empty()) {
        return false;
    }
    const FocusedInputContext base = interactionState.contextBuffer.update(*snapshot.context);
    return reuseRecentSuggestion(optimisticFocusContext(base, foundation::text::dropLast(base.precedingText, 1)),
                                 "cached-reuse-delete", true);
}

std::optional<FocusedInputContext> SuggestionCoordinator::optimisticContextAfterTyping(const std::string& typed)
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (!snapshot.context || snapshot.context->selection.length != 0) {
        return std::nullopt;
    }
    const FocusedInputContext base = interactionState.contextBuffer.update(*snapshot.context);
    return optimisticFocusContext(base, base.precedingText + typed);
}

}  // namespace quillora
