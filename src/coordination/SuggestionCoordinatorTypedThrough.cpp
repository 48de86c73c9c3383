// Typed-through matching, the reuse of a recent suggestion and the rollback of a failed
// insertion.

#include "coordination/SessionAdvancement.h"
#include "coordination/SuggestionCoordinator.h"
#include "foundation/Text.h"
#include "text/TextDirection.h"

namespace quillora {

bool SuggestionCoordinator::advanceTypedThrough(const std::string& typedText, const ActiveSuggestionSession& session)
{
    if (!interactionState.activeSession || *interactionState.activeSession != session) {
        return false;
    }
    const std::optional<ActiveSuggestionSession> advanced = advanceSessionByTypedText(typedText, session);
    if (!advanced) {
        return false;
    }
    interactionState.activeSession = *advanced;
    // The typed keys are on their way to the field as an accepted chunk is: a reading taken
    // before the application handled them shows fewer characters, which is no undo.
    interactionState.pendingInsertionConsumedCount = advanced->consumedCharacterCount;
    invalidateWork();
    publishSessionPreviews(*advanced, "User typed the next expected characters.");
    if (advanced->isExhausted()) {
        endActiveSuggestion("Overlay hidden because the user typed through the rest of the suggestion.", true,
                            "typed-match-exhausted", "The user typed the remaining suggestion characters exactly.",
                            "User typed through the rest of the suggestion.");
        return true;
    }

    const std::string remaining = advanced->remainingText();
    state.set(SuggestionDebugState::ready(remaining, advanced->latency));
    const FocusedInputContext& base = advanced->baseContext;
    const std::string consumed = foundation::text::prefix(
        advanced->fullText, static_cast<size_t>(std::max<int64_t>(advanced->consumedCharacterCount, 0)));
    TextDirection direction = trailingTextDirection(consumed);
    if (direction == TextDirection::none) {
        direction = trailingTextDirection(base.precedingText);
    }
    const SuggestionOverlayGeometry geometry = hintedGeometry(
        predictedCaretRect(consumed, base), base, direction == TextDirection::rightToLeft, base.axFontPointSize);
    recordRoundedDuration(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                          presentKeepingOwnership(remaining, geometry, base));
    schedulePostInsertionChecks();
    reportStage("typed-match-advanced", "User typing matched the active suggestion tail exactly.");
    return true;
}

bool SuggestionCoordinator::reuseRecentSuggestion(const FocusedInputContext& context, std::string_view stage,
                                                  bool afterDeletion)
{
    const std::optional<SuggestionReuseHistory::Promotion> promotion =
        interactionState.promoteReusableSuggestion(context, afterDeletion);
    if (!promotion) {
        return false;
    }
    invalidateWork();
    // The suggestion on the screen is for this text now: the settle check of the key that led
    // here must not start another one, whose partial text would then cover this one.
    lastScheduledContextKey = schedulingKey(context.precedingText, context.trailingText, context.bundleIdentifier);
    lastScheduledCaretRect = context.caretRect;
    latestGenerationNumber.set(context.generation);
    latestRawModelOutput.set(std::nullopt);
    recordRoundedDuration(&SuggestionPipelineDiagnostics::requestBuildMilliseconds, 0);
    recordRoundedDuration(&SuggestionPipelineDiagnostics::generationMilliseconds, 0);
    const ActiveSuggestionSession& session = promotion->session;
    publishSessionPreviews(session, "Reused recent suggestion after matching typed text.");
    const std::string remaining = session.remainingText();
    state.set(SuggestionDebugState::ready(remaining, session.latency));
    const bool rightToLeft = trailingTextDirection(context.precedingText) == TextDirection::rightToLeft;
    const SuggestionOverlayGeometry geometry =
        hintedGeometry(context.caretRect, context, rightToLeft, context.axFontPointSize);
    recordRoundedDuration(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                          presentKeepingOwnership(remaining, geometry, context));
    reportStage(stage, "Reused a recent suggestion after the user typed " +
                           std::to_string(promotion->typedCharacterCount) + " matching characters.");
    if (SuggestionDebugLogger::isDebugOutputEnabled()) {
        logger_.log("[Suggestion reuse] " + std::string(stage) + ": " + std::to_string(promotion->typedCharacterCount) +
                    " characters typed since");
    }
    return true;
}

void SuggestionCoordinator::rollBackFailedInsertion(const AcceptancePreviewRollback& record)
{
    // The stored session goes back too: otherwise the next accept key would be refused, or
    // skip the chunk whose insertion failed.
    interactionState.activeSession = record.session;
    interactionState.pendingInsertionConsumedCount = record.pendingInsertionConsumedCount;
    publishSessionPreviews(record.session);
    state.set(record.coordinatorState);
    if (record.overlayState.isVisible()) {
        SuggestionOverlayGeometry geometry = record.overlayState.geometry();
        geometry.axFontPointSize = record.liveContext.axFontPointSize;
        const foundation::WallTime start = executor_.now();
        if (geometry.showsAcceptanceHint) {
            extendAcceptKeyOwnership(acceptKeyOwnershipSeconds);
        }
        if (const std::optional<std::string> message = overlayPresenter_.present(
                record.overlayState.text(), geometry, record.liveContext, overlayState.value())) {
            latestOverlayMessage.set(*message);
        }
        recordRoundedDuration(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                              (executor_.now() - start) * 1000.0);
    } else {
        hideOverlay("Overlay hidden because suggestion insertion failed.");
    }
    applyOptimisticFocus(record.liveContext.precedingText, record.liveContext.caretRect, record.liveContext);
}

}  // namespace quillora
