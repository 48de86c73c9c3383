// Clearing the active suggestion, the disabled state, the availability refresh, re-pinning the
// visible ghost text and the refresh of the active session against a new focus snapshot.

#include <cmath>

#include "coordination/LatencyBudgetPolicy.h"
#include "coordination/SuggestionCoordinator.h"
#include "foundation/Text.h"
#include "text/TextDirection.h"

namespace quillora {

namespace {

std::string remainingText(const ActiveSuggestionSession& session)
{
    return foundation::text::dropFirst(session.fullText,
                                       static_cast<size_t>(std::max<int64_t>(session.consumedCharacterCount, 0)));
}

std::string consumedText(const ActiveSuggestionSession& session)
{
    return foundation::text::prefix(session.fullText,
                                    static_cast<size_t>(std::max<int64_t>(session.consumedCharacterCount, 0)));
}

}  // namespace

void SuggestionCoordinator::clearActiveSession(bool clearingGenerationDetails)
{
    latestSuggestionPreview.set(std::nullopt);
    latestFullSuggestionPreview.set(std::nullopt);
    latestRemainingSuggestionPreview.set(std::nullopt);
    latestAcceptedCharacterCount.set(std::nullopt);
    latestRemainingCharacterCount.set(std::nullopt);
    latestAcceptanceAction.set(std::nullopt);
    latestLatencyMilliseconds.set(std::nullopt);
    interactionState.activeSession.reset();
    interactionState.pendingInsertionConsumedCount.reset();
    if (clearingGenerationDetails) {
        latestPromptPreview.set(std::nullopt);
        latestRawModelOutput.set(std::nullopt);
        latestGenerationNumber.set(std::nullopt);
    }
}

void SuggestionCoordinator::enterDisabledState(const std::string& reason) { disable(reason, true); }

void SuggestionCoordinator::enterDisabledStateKeepingVisualContext(const std::string& reason)
{
    disable(reason, false);
}

void SuggestionCoordinator::disable(const std::string& reason, bool resettingVisualContext)
{
    const SuggestionDebugState::Kind kind = state.value().kind();
    const std::optional<FocusedInputContext>& field = interactionState.contextBuffer.currentContext();
    if (field && (overlayState.value().isVisible() || kind == SuggestionDebugState::Kind::debouncing ||
                  kind == SuggestionDebugState::Kind::generating || kind == SuggestionDebugState::Kind::ready)) {
        // The text as the field was last read: the context may still hold the text before the
        // last key.
        interruptedField_ = InterruptedField{.processIdentifier = field->processIdentifier,
                                             .elementIdentifier = field->elementIdentifier,
                                             .identityKey = lastFocusedSignature.value_or(field->identityKey()),
                                             .at = executor_.uptime()};
    }
    cancelFocusPrefill();
    postExhaustionArm.reset();
    pendingQueuedAcceptSuffix.reset();
    shownPartial_.reset();
    invalidateWork();
    resetEngineCache();
    if (resettingVisualContext) {
        visualContextCoordinator_->resetVisualContext(true);
    }
    interactionState.contextBuffer.reset();
    interactionState.activeSession.reset();
    interactionState.pendingInsertionConsumedCount.reset();
    interactionState.reuseHistory.removeAllSnapshots();
    clearActiveSession(true);
    hideOverlay(reason);
    state.set(SuggestionDebugState::disabled(reason));
    latestStageMessage.set("Disabled: " + reason);
}

void SuggestionCoordinator::refreshAvailability()
{
    if (const std::optional<std::string> reason = availabilityBlockReason(focusModel_->snapshot())) {
        enterDisabledState(*reason);
        return;
    }
    if (state.value().kind() == SuggestionDebugState::Kind::disabled) {
        state.set(SuggestionDebugState::idle());
    }
}

void SuggestionCoordinator::repinVisibleSuggestion(const FocusedInputContext& context)
{
    if (!interactionState.activeSession) {
        return;
    }
    const ActiveSuggestionSession session = *interactionState.activeSession;
    publishSessionPreviews(session, "Re-pinned visible suggestion after caret move.");
    const std::string remaining = remainingText(session);
    state.set(SuggestionDebugState::ready(remaining, session.latency));

    const bool rightToLeft = trailingTextDirection(session.expectedPrecedingText({})) == TextDirection::rightToLeft;
    const double width = estimatedInsertedTextWidth(consumedText(session), context);
    foundation::Rect caret = context.caretRect;
    caret.x += rightToLeft ? -width : width;
    const SuggestionOverlayGeometry geometry = hintedGeometry(caret, context, rightToLeft, context.axFontPointSize);
    const double elapsedMilliseconds = presentKeepingOwnership(remaining, geometry, context);
    recordTruncatedOverlayUpdate(elapsedMilliseconds);
}

void SuggestionCoordinator::recordTruncatedOverlayUpdate(double elapsedMilliseconds)
{
    update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
        LatencyBudgetPolicy::recordDuration(diagnostics, LatencyBudgetPolicy::Stage::overlayUpdate,
                                            std::max<int64_t>(static_cast<int64_t>(elapsedMilliseconds), 0));
        diagnostics.lastUpdatedAt = executor_.now();
    });
}

void SuggestionCoordinator::refreshActiveSession(const FocusSnapshot& snapshot)
{
    const std::string noSuggestionRemains = "Overlay hidden because no ready suggestion remains.";
    if (!interactionState.activeSession) {
        if (overlayState.value().isVisible()) {
            hideOverlay(noSuggestionRemains);
        }
        return;
    }

    if (snapshot.capability.isSupported() && snapshot.context) {
        const std::optional<SuggestionStoredSessionReconciliation> reconciliation =
            interactionState.reconcileStoredSession(*snapshot.context);
        const auto drop = [&](const std::string& reason) {
            invalidateWork();
            clearActiveSession(true);
            hideOverlay(reason);
            state.set(SuggestionDebugState::idle());
        };
        if (!reconciliation) {
            drop(noSuggestionRemains);
            return;
        }
        if (const auto* invalid = reconciliation->invalid()) {
            drop(invalid->reason);
            return;
        }
        const SuggestionStoredSessionReconciliation::Valid valid = *reconciliation->valid();
        latestGenerationNumber.set(valid.liveContext.generation);
        const std::optional<std::string> action = valid.advancement
                                                      ? std::optional<std::string>(valid.advancement->actionSummary)
                                                      : latestAcceptanceAction.value();
        publishSessionPreviews(valid.session, action);

        if (valid.session.isExhausted()) {
            const std::string overlayMessage = "Overlay hidden because the active suggestion was fully consumed.";
            if (valid.advancement) {
                endActiveSuggestion(overlayMessage, true, valid.advancement->exhaustionStage,
                                    valid.advancement->exhaustionMessage, valid.advancement->actionSummary);
            } else {
                endActiveSuggestion(overlayMessage, true, "session-exhausted",
                                    "The active suggestion was fully consumed.", "Suggestion tail was fully consumed.");
            }
            return;
        }

        const std::string remaining = remainingText(valid.session);
        state.set(SuggestionDebugState::ready(remaining, valid.session.latency));
        const bool rightToLeft = trailingTextDirection(valid.liveContext.precedingText) == TextDirection::rightToLeft;
        if (const std::optional<FocusedInputContext> current = currentFocusedContext()) {
            const SuggestionOverlayGeometry geometry =
                hintedGeometry(valid.liveContext.caretRect, valid.liveContext, rightToLeft, current->axFontPointSize);
            recordTruncatedOverlayUpdate(presentKeepingOwnership(remaining, geometry, *current));
        }
        if (valid.advancement) {
            reportStage(valid.advancement->stage, valid.advancement->message);
        }
        return;
    }

    if (interactionState.pendingInsertionConsumedCount) {
        // An accepted chunk is still on its way into the field.
        return;
    }
    const std::string reason = snapshot.capability.isSupported() ? "Supported" : snapshot.capability.reason();
    invalidateWork();
    clearActiveSession(true);
    hideOverlay(reason);
    state.set(SuggestionDebugState::idle());
}

}  // namespace quillora
