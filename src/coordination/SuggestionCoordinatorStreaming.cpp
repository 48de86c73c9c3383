// Streaming partial results: the text an engine has produced so far, shown without the accept
// hint once the presentation gate has opened and only while the field still matches.

#include <algorithm>

#include "coordination/SuggestionCoordinator.h"
#include "text/TextDirection.h"

namespace quillora {

namespace {

// Partials closer than this to the last one shown are not drawn.
constexpr double partialThrottleSeconds = 0.016;

}  // namespace

bool SuggestionCoordinator::handleStreamingPartial(const std::weak_ptr<SuggestionCoordinator>& weakSelf,
                                                   const std::string& partialText, uint64_t workID,
                                                   std::optional<foundation::WallTime>& lastPresentedPartialAt,
                                                   const FocusedInputContext& context)
{
    const std::shared_ptr<SuggestionCoordinator> self = weakSelf.lock();
    if (!self) {
        return false;
    }
    self->eventTaps_.deliverPendingEvents();
    if (workID != self->workController->latestWorkID) {
        return false;
    }
    // After the first partial, later ones wait quietly for the gate.
    if (lastPresentedPartialAt && !self->workController->isPresentationGateOpen(workID)) {
        return true;
    }
    const foundation::WallTime now = self->executor_.now();
    if (lastPresentedPartialAt) {
        const int64_t sinceLast = std::max<int64_t>(static_cast<int64_t>((now - *lastPresentedPartialAt) * 1000.0), 0);
        if (static_cast<double>(sinceLast) / 1000.0 < partialThrottleSeconds) {
            // Too soon to draw: only check that the field still matches.
            if (const std::optional<std::string> reason = self->streamingInvalidationReason(context)) {
                self->hideOverlayIfVisible(*reason);
                return false;
            }
            return true;
        }
    }
    lastPresentedPartialAt = now;
    return self->presentStreamingPartial(partialText, context, workID);
}

bool SuggestionCoordinator::presentStreamingPartial(const std::string& partialText, const FocusedInputContext& context,
                                                    uint64_t workID)
{
    // A suggestion the user can accept is on the screen: drawn over it, the partial text would
    // be what the user sees but not what an accept key takes. The final text replaces it.
    if (partialText.empty() || interactionState.activeSession) {
        return true;
    }
    // A first partial before the gate opened ends the streaming.
    if (!workController->isPresentationGateOpen(workID)) {
        return false;
    }
    focusModel_->refreshSnapshot();
    if (const std::optional<std::string> reason = streamingInvalidationReason(context)) {
        hideOverlayIfVisible(*reason);
        return false;
    }
    const FocusedInputSnapshot input = *focusModel_->snapshot().context;
    const std::optional<FocusedInputContext> live = currentFocusedContext();
    if (!live) {
        return true;
    }
    const SuggestionOverlayGeometry geometry{
        .caretRect = input.caretRect,
        .inputFrameRect = input.inputFrameRect,
        .caretQuality = input.caretQuality,
        .observedCharWidth = input.observedCharWidth,
        .isRightToLeft = trailingTextDirection(input.precedingText) == TextDirection::rightToLeft,
        .showsAcceptanceHint = false,
        .focusChangeSequence = input.focusChangeSequence,
        .axFontPointSize = live->axFontPointSize,
    };
    const foundation::WallTime start = executor_.now();
    // Noted first: the held accept keys are decided anew as the ghost shows.
    shownPartial_ = ShownPartial{.workID = workID, .context = context, .text = partialText};
    if (const std::optional<std::string> message =
            overlayPresenter_.present(partialText, geometry, *live, overlayState.value())) {
        latestOverlayMessage.set(*message);
    }
    recordRoundedDuration(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                          (executor_.now() - start) * 1000.0);
    noteGhostShown(workID);
    return true;
}

std::optional<std::string> SuggestionCoordinator::streamingInvalidationReason(const FocusedInputContext& context) const
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (std::optional<std::string> reason = availabilityBlockReason(snapshot)) {
        return reason;
    }
    if (!snapshot.context) {
        return "Overlay hidden because streaming focus context disappeared.";
    }
    const FocusedInputSnapshot& input = *snapshot.context;
    if (input.processIdentifier != context.processIdentifier ||
        input.focusChangeSequence != context.focusChangeSequence) {
        return "Overlay hidden because streaming focus moved to another field.";
    }
    if (input.identityKey() != context.identityKey()) {
        return "Overlay hidden because streaming suggestion no longer matched the focused text.";
    }
    return std::nullopt;
}

bool SuggestionCoordinator::isStreamingLatestWork() const
{
    const OverlayState& overlay = overlayState.value();
    return !interactionState.activeSession && shownPartial_ && overlay.isVisible() &&
           overlay.text() == shownPartial_->text && shownPartial_->workID == workController->latestWorkID &&
           state.value().kind() == SuggestionDebugState::Kind::generating;
}

std::optional<ActiveSuggestionSession> SuggestionCoordinator::shownPartialSession(const FocusedInputSnapshot& input)
{
    if (!isStreamingLatestWork() || streamingInvalidationReason(shownPartial_->context)) {
        return std::nullopt;
    }
    const FocusedInputContext live = interactionState.contextBuffer.update(input);
    if (live.generation != shownPartial_->context.generation || live.selection.length != 0) {
        return std::nullopt;
    }
    ActiveSuggestionSession session;
    session.baseContext = live;
    session.fullText = shownPartial_->text;
    session.latency = std::max(executor_.now() - engineCallStartedAt_, 0.0);
    return session;
}

bool SuggestionCoordinator::adoptShownPartial(const FocusedInputSnapshot& input)
{
    const std::optional<ActiveSuggestionSession> session = shownPartialSession(input);
    if (!session) {
        return false;
    }
    // The engine call stops: its later text may differ from what the user took, and once the
    // text is in the field it was asked for a field that is no more. The rest of the shown text
    // stays on the screen; using it up asks for the next suggestion, as a final one does.
    shownPartial_.reset();
    invalidateWork();
    postExhaustionArm.reset();
    pendingQueuedAcceptSuffix.reset();
    if (completionStatisticsRecorder_) {
        completionStatisticsRecorder_->recordGenerated(session->latency);
        completionStatisticsRecorder_->recordShown();
    }
    latestGenerationNumber.set(session->baseContext.generation);
    interactionState.activeSession = *session;
    interactionState.pendingInsertionConsumedCount.reset();
    publishSessionPreviews(*session, "Took the streaming suggestion as shown.");
    state.set(SuggestionDebugState::ready(session->fullText, session->latency));
    extendAcceptKeyOwnership(acceptKeyOwnershipSeconds);
    reportStage("streaming-partial-taken",
                "Accept key took the streaming suggestion as shown; its generation stopped.");
    return true;
}

void SuggestionCoordinator::hideOverlayIfVisible(const std::string& reason)
{
    if (overlayState.value().isVisible()) {
        hideOverlay(reason);
    }
}

}  // namespace quillora
