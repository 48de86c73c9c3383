// Input event and focus routing: what each key and each focus snapshot does to the suggestion
// on screen.

#include "coordination/AdaptiveDebounce.h"
#include "coordination/SuggestionCoordinator.h"
#include "focus/FocusTrackingModel.h"
#include "focus/KeystrokeTextFallback.h"
#include "input/KeyDownDeliveryScope.h"

#include <utility>

namespace quillora {

namespace {

// The screenshot tool's own field, which takes focus while a screenshot is being taken.
constexpr std::string_view screenshotLauncherBundleIdentifier = "com.apple.screenshot.launcher";

const std::string typingInvalidated = "Overlay hidden because typing invalidated the current suggestion.";
const std::string navigationInvalidated = "Overlay hidden because caret navigation invalidated the current suggestion.";
const std::string dismissalPressed = "Overlay hidden because a dismissal key was pressed.";
// How long after the field went out of reach its return still counts as the same moment: an
// application that did not answer in time is left alone for 2 s.
constexpr double interruptedFieldResumeSeconds = 3.0;

}  // namespace

bool SuggestionCoordinator::shouldProcessEvent()
{
    if (interactionState.activeSession || overlayState.value().isVisible()) {
        return true;
    }
    // A field out of reach for a moment gets its suggestion back when it returns, unless the user
    // put it away meanwhile: their keys count while it is out of reach.
    if (interruptedField_) {
        return true;
    }
    const FocusSnapshot snapshot = focusModel_->snapshot();
    // That application's field is read from the keys themselves.
    if (isWeChatKeystrokeFallback(snapshot)) {
        return true;
    }
    const std::optional<std::string> reason = availabilityBlockReason(snapshot);
    return !reason || blocksOnlyAsUnreadField(snapshot, *reason);
}

void SuggestionCoordinator::invalidateAndHide(const std::string& reason, bool clearingGenerationDetails)
{
    invalidateWork();
    clearActiveSession(clearingGenerationDetails);
    hideOverlay(reason);
}

bool SuggestionCoordinator::handleInputEvent(const CapturedInputEvent& event)
{
    using Kind = CapturedInputEvent::Kind;
    switch (event.kind) {
    case Kind::acceptance: return handleAcceptKey(ShortcutType::word);
    case Kind::phraseAcceptance: return handleAcceptKey(ShortcutType::phrase);
    case Kind::fullAcceptance: return handleAcceptKey(ShortcutType::full);
    default: break;
    }

    if (event.kind == Kind::textMutation || event.kind == Kind::shortcutMutation) {
        settlingKeystrokeAt = event.pressedAt.value_or(executor_.uptime());
        logLatency("keyDelivery", (executor_.uptime() - *settlingKeystrokeAt) * 1000.0);
    }
    const std::shared_ptr<FocusTrackingModel> trackingModel =
        std::dynamic_pointer_cast<FocusTrackingModel>(focusModel_);
    const bool handled = trackingModel && trackingModel->recordKeystroke(event);

    // One physical key-down changes the suggestion once, whichever tap reports it first.
    if (const std::optional<uint64_t> serial = currentKeyDownSerial()) {
        const bool acceptTapChanged = lastKeyDownReport && lastKeyDownReport->serial == *serial &&
                                      lastKeyDownReport->firstReporter == KeyDownReport::Reporter::acceptTap &&
                                      lastKeyDownReport->changedSuggestion;
        if (!lastKeyDownReport || lastKeyDownReport->serial != *serial) {
            lastKeyDownReport =
                KeyDownReport{.serial = *serial, .firstReporter = KeyDownReport::Reporter::inputMonitor};
        }
        if (acceptTapChanged) {
            return false;
        }
    }

    // Escape puts the suggestion away until the user types, also while the field is out of
    // reach for a moment: the program starts none there by itself meanwhile. Caret navigation
    // ends the wait for a field to come back as it was.
    if (event.kind == Kind::dismissal) {
        noteDismissal();
    } else if (event.kind == Kind::textMutation || event.kind == Kind::shortcutMutation) {
        dismissedField_.reset();
    }
    if (event.kind == Kind::dismissal || event.kind == Kind::navigation) {
        interruptedField_.reset();
    }

    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (const std::optional<std::string> reason = availabilityBlockReason(snapshot)) {
        enterDisabledState(*reason);
        // A field that could not be read whole may read whole a moment later (an application
        // that answered after the time limit): what was typed meanwhile is looked at again
        // once the keys settle.
        if (blocksOnlyAsUnreadField(snapshot, *reason) &&
            (event.kind == Kind::textMutation || event.kind == Kind::shortcutMutation)) {
            armHostPublishSettleCheck();
        }
        return false;
    }

    if (interactionState.activeSession) {
        const ActiveSuggestionSession session = *interactionState.activeSession;
        handleKeyDuringActiveSession(event.kind, event.characters, session);
        return false;
    }

    switch (event.kind) {
    case Kind::textMutation:
    case Kind::shortcutMutation:
        // The state stays as it is: the settle check is about to schedule the next cycle.
        invalidateAndHide(typingInvalidated, true);
        break;
    case Kind::navigation:
        invalidateAndHide(navigationInvalidated, true);
        state.set(SuggestionDebugState::idle());
        return false;
    case Kind::dismissal:
        invalidateAndHide(dismissalPressed, true);
        state.set(SuggestionDebugState::idle());
        return false;
    default: return false;
    }

    if (!handled && trackingModel && !event.characters.empty()) {
        // Publishes the predicted field at once: the focus handling runs inside this call.
        trackingModel->applyOptimisticTyping(
            event.characters, snapshot.context ? snapshot.context->observedCharWidth : std::nullopt, event.pressedAt);
    }
    armHostPublishSettleCheck();
    return false;
}

void SuggestionCoordinator::keepSessionOnRenumberedField(const FocusedInputSnapshot& input)
{
    // The same field under a new focus-change number (see handleFocusedFieldChange) keeps the
    // suggestion on its screen: the session's anchor takes the new number, and its text decides
    // as always. A quick accept key after a read that found no field (one at the program's own
    // insertion, say) takes the next word rather than meeting a "changed" field.
    std::optional<ActiveSuggestionSession>& session = interactionState.activeSession;
    if (session && session->baseContext.processIdentifier == input.processIdentifier &&
        session->baseContext.elementIdentifier == input.elementIdentifier &&
        session->baseContext.focusChangeSequence != input.focusChangeSequence) {
        session->baseContext.focusChangeSequence = input.focusChangeSequence;
    }
}

void SuggestionCoordinator::noteDismissal()
{
    if (const std::optional<FocusedInputSnapshot>& field = focusModel_->snapshot().context) {
        dismissedField_ = DismissedField{field->processIdentifier, field->elementIdentifier, field->identityKey()};
        return;
    }
    // Out of reach: the field last read, at the text last seen there (an accepted word may have
    // changed it since its context was kept).
    if (interruptedField_) {
        dismissedField_ = DismissedField{interruptedField_->processIdentifier, interruptedField_->elementIdentifier,
                                         interruptedField_->identityKey};
    } else if (const std::optional<FocusedInputContext>& current = interactionState.contextBuffer.currentContext()) {
        dismissedField_ =
            DismissedField{current->processIdentifier, current->elementIdentifier, current->identityKey()};
    } else {
        return;
    }
    if (lastFocusedSignature) {
        dismissedField_->identityKey = *lastFocusedSignature;
    }
}

bool SuggestionCoordinator::isDismissedField(const FocusedInputSnapshot& input, const std::string& identityKey) const
{
    return dismissedField_ && dismissedField_->processIdentifier == input.processIdentifier &&
           dismissedField_->elementIdentifier == input.elementIdentifier && dismissedField_->identityKey == identityKey;
}

void SuggestionCoordinator::handleKeyDuringActiveSession(CapturedInputEvent::Kind kind, const std::string& characters,
                                                         const ActiveSuggestionSession& session)
{
    using Kind = CapturedInputEvent::Kind;
    switch (kind) {
    case Kind::textMutation:
        if (advanceTypedThrough(characters, session)) {
            return;
        }
        invalidateAndHide(typingInvalidated, false);
        state.set(SuggestionDebugState::idle());
        armHostPublishSettleCheck();
        return;
    case Kind::navigation:
        invalidateAndHide(navigationInvalidated, false);
        state.set(SuggestionDebugState::idle());
        return;
    case Kind::shortcutMutation:
        invalidateAndHide("Overlay hidden because a shortcut changed the text and invalidated the current suggestion.",
                          false);
        state.set(SuggestionDebugState::idle());
        armHostPublishSettleCheck();
        return;
    case Kind::dismissal:
        invalidateAndHide(dismissalPressed, false);
        state.set(SuggestionDebugState::idle());
        return;
    default:
        // Accept keys never arrive here; other keys change nothing.
        return;
    }
}

void SuggestionCoordinator::handleSuppressedSyntheticInput()
{
    reportStage("suppressed-synthetic-input", "Ignored Quillora's own synthetic key event.");
}

FocusSnapshot SuggestionCoordinator::currentFocusSnapshot() const
{
    return publishingSnapshot_ != nullptr ? *publishingSnapshot_ : focusModel_->snapshot();
}

void SuggestionCoordinator::handleFocusSnapshotChange(const FocusSnapshot& snapshot)
{
    // What this handling schedules reads the field as published, not as it was before.
    struct Publishing {
        const FocusSnapshot*& slot;
        const FocusSnapshot* previous;
        ~Publishing() { slot = previous; }
    } publishing{publishingSnapshot_, std::exchange(publishingSnapshot_, &snapshot)};
    if (snapshot.context) {
        keepSessionOnRenumberedField(*snapshot.context);
    }
    if (handlingAcceptedChunk_) {
        if (snapshot.context) {
            lastFocusedSignature = snapshot.context->identityKey();
        }
        return;
    }
    if (screenCaptureHold) {
        if (overlayState.value().isVisible() && snapshot.context &&
            snapshot.context->bundleIdentifier == screenshotLauncherBundleIdentifier) {
            // The screenshot tool took focus: the ghost text stays.
            return;
        }
        screenCaptureHold.reset();
    }

    const bool hasInput = snapshot.context.has_value();
    if (focusFlickerGate.observe(hasInput, snapshot.bundleIdentifier)) {
        return;
    }

    if (isScreenContextEligible(snapshot) && hasInput) {
        visualContextCoordinator_->updateVisualContext(*snapshot.context);
    } else {
        visualContextCoordinator_->resetVisualContext(true);
    }

    if (const std::optional<std::string> reason = availabilityBlockReason(snapshot)) {
        enterDisabledStateKeepingVisualContext(*reason);
        return;
    }
    handleFocusedFieldChange(snapshot);
}

void SuggestionCoordinator::handleFocusedFieldChange(const FocusSnapshot& snapshot)
{
    if (!snapshot.context) {
        enterDisabledState("No focused text input.");
        lastFocusedSignature.reset();
        return;
    }
    const FocusedInputSnapshot input = *snapshot.context;

    if (isScreenContextEligible(snapshot)) {
        visualContextCoordinator_->updateVisualContext(input);
    } else {
        visualContextCoordinator_->resetVisualContext(true);
    }

    if (state.value().kind() == SuggestionDebugState::Kind::disabled) {
        state.set(SuggestionDebugState::idle());
    }

    const std::string key = input.identityKey();
    const bool signatureChanged = lastFocusedSignature && *lastFocusedSignature != key;
    lastFocusedSignature = key;
    // Back after a gap that was not the user's doing: the suggestion the gap took away comes.
    const bool resumes = interruptedField_ && interruptedField_->processIdentifier == input.processIdentifier &&
                         interruptedField_->elementIdentifier == input.elementIdentifier &&
                         interruptedField_->identityKey == key &&
                         executor_.uptime() - interruptedField_->at <= interruptedFieldResumeSeconds;
    interruptedField_.reset();

    // The same field under a new focus-change number: read again after one read that found no
    // field (which the flicker gate let pass), or moved with its window. The user went nowhere:
    // what was on its way there comes again, from the prompt already cached (a suggestion session
    // on the screen keeps going, see keepSessionOnRenumberedField).
    const std::optional<FocusedInputContext>& current = interactionState.contextBuffer.currentContext();
    const bool renumbered = current && current->processIdentifier == input.processIdentifier &&
                            current->elementIdentifier == input.elementIdentifier &&
                            current->focusChangeSequence != input.focusChangeSequence;
    const SuggestionDebugState::Kind kind = state.value().kind();
    const bool returns = renumbered &&
                         (overlayState.value().isVisible() || kind == SuggestionDebugState::Kind::debouncing ||
                          kind == SuggestionDebugState::Kind::generating || kind == SuggestionDebugState::Kind::ready);

    // A session on the screen was already moved to a renumbered field's new number.
    if (interactionState.activeSession) {
        refreshActiveSession(snapshot);
        return;
    }

    if (current && (current->processIdentifier != input.processIdentifier ||
                    current->focusChangeSequence != input.focusChangeSequence)) {
        // The user moved to another field, or the field was renumbered (above).
        invalidateWork();
        if (!renumbered) {
            resetEngineCache();
        }
        clearActiveSession(true);
        hideOverlay("Overlay hidden because the focused field changed.");
        state.set(SuggestionDebugState::idle());
        postExhaustionArm.reset();
        pendingQueuedAcceptSuffix.reset();
        shownPartial_.reset();
        if (!renumbered && !availabilityBlockReason(snapshot)) {
            prefillFocusedPrompt(interactionState.contextBuffer.update(input));
        }
    }

    const FocusedInputContext context = interactionState.contextBuffer.update(input);
    if (!isDismissedField(input, key)) {
        dismissedField_.reset();
    } else {
        // The user dismissed the suggestion at this text and has not typed since.
        if (overlayState.value().isVisible()) {
            hideOverlay("Overlay hidden because no ready suggestion remains.");
        }
        return;
    }
    if (reuseRecentSuggestion(context, "cached-reuse-focus", false)) {
        return;
    }
    if (overlayState.value().isVisible()) {
        hideOverlay("Overlay hidden because no ready suggestion remains.");
    }
    // An unchanged text state, or the first snapshot after focus had left text input, does not
    // start generation by itself.
    if (!signatureChanged && !resumes && !returns) {
        return;
    }
    if (state.value().kind() == SuggestionDebugState::Kind::idle) {
        scheduleGeneration(0);
    }
}

int64_t SuggestionCoordinator::effectiveDebounceMilliseconds(foundation::WallTime now,
                                                             int64_t elapsedMilliseconds) const
{
    return quillora::effectiveDebounceMilliseconds(
        settingsSnapshot.effectiveDebounceMilliseconds(), keystrokeTimestamps_,
        latestPipelineDiagnostics.value().generationMilliseconds, now, elapsedMilliseconds);
}

std::vector<int64_t> SuggestionCoordinator::recentKeystrokeIntervals() const
{
    return quillora::recentKeystrokeIntervals(keystrokeTimestamps_);
}

void SuggestionCoordinator::recordKeystrokeTimestamp()
{
    quillora::recordKeystrokeTimestamp(keystrokeTimestamps_, executor_.now());
}

}  // namespace quillora
