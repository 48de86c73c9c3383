// Accept-key handling: the gates an accept key passes, the preview of the accepted chunk, its
// insertion and what follows a success or a failure.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/CompatibilityCenterEntry.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "output/SuggestionInsertionPlanner.h"
#include "output/SuggestionInsertionPlanningError.h"
#include "output/SuggestionSuppressionEvaluation.h"
#include "prompting/CompletionCompatibilityPolicy.h"
#include "text/TextDirection.h"

namespace quillora {

namespace {

std::string_view shortcutLabel(ShortcutType shortcut)
{
    switch (shortcut) {
    case ShortcutType::word: return "next word";
    case ShortcutType::phrase: return "next phrase";
    case ShortcutType::full: return "full suggestion";
    }
    return "next word";
}

std::string acceptedAction(ShortcutType shortcut)
{
    return "Accepted " + std::string(shortcutLabel(shortcut)) + " with the configured key.";
}

// Keeps the focus handling out of the way while it is alive.
class AcceptedChunkScope {
public:
    explicit AcceptedChunkScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~AcceptedChunkScope() { flag_ = previous_; }
    AcceptedChunkScope(const AcceptedChunkScope&) = delete;
    AcceptedChunkScope& operator=(const AcceptedChunkScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

}  // namespace

bool SuggestionCoordinator::hasTabConflictRisk(const FocusSnapshot& snapshot)
{
    const std::optional<std::string_view> bundleIdentifier =
        snapshot.bundleIdentifier ? std::optional<std::string_view>(*snapshot.bundleIdentifier) : std::nullopt;
    const CompatibilityCenterEntry* entry = CompatibilityCenterEntry::entryForBundleIdentifier(bundleIdentifier);
    return entry && (entry->tabConflictRisk == CompatibilityCenterEntry::TabConflictRisk::high ||
                     entry->tabConflictRisk == CompatibilityCenterEntry::TabConflictRisk::reservedByHost);
}

bool SuggestionCoordinator::handleAcceptKey(ShortcutType shortcut)
{
    acceptedInsertion_.reset();
    acceptKeyQueued_ = false;
    const bool ghostShown = overlayState.value().isVisible();
    const bool swallowed = decideAcceptKey(shortcut);
    // One line for each accept key the coordinator keeps, so that what reached the field can be
    // told from the output, and why a key inserted nothing; a key it passes on is told of by the
    // tap that passes it, after a line with the reason. A queued key that a later suggestion
    // takes says so when it does, or that it was dropped.
    if (foundation::ProcessInfo::current().hasArgument("-quillora-debug")) {
        const std::string key = std::string(toRawValue(shortcut)) + " key: ";
        const std::string reason = latestStage_ + ": " + DiagnosticRedactor::redact(latestStageMessage.value());
        const std::string prefix = "[Suggestion accept] " + std::string(takingQueuedAcceptKey_ ? "queued " : "") + key;
        // Whether the ghost was up as the key came, as this program had it: the window on the
        // screen may still show one that a key handled just before this one took down.
        if (ghostShown && !takingQueuedAcceptKey_) {
            logger_.logEvent("[Suggestion accept ghost] " + key + "shown");
        }
        if (!swallowed) {
            logger_.logEvent(takingQueuedAcceptKey_ ? prefix + "dropped: " + reason
                                                    : "[Suggestion accept reason] " + key + reason);
        } else if (acceptKeyQueued_) {
            logger_.logEvent(prefix + "queued");
        } else if (acceptedInsertion_) {
            const std::string text = DiagnosticRedactor::isPrivateDiagnosticsEnabled()
                                         ? nlohmann::json(acceptedInsertion_->text).dump()
                                         : DiagnosticRedactor::privateTextSummary(acceptedInsertion_->text);
            logger_.logEvent(prefix + "inserted " + text + " replacing " +
                             std::to_string(acceptedInsertion_->replacedCharacters));
        } else {
            logger_.logEvent(prefix + "swallowed: " + reason);
        }
    }
    acceptedInsertion_.reset();
    return swallowed;
}

bool SuggestionCoordinator::decideAcceptKey(ShortcutType shortcut)
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (!permissionManager_->inputMonitoringGranted()) {
        return passAcceptKeyThrough("Keyboard access is required before Quillora can accept the configured key.",
                                    "inputMonitoringMissing");
    }
    if (const std::optional<std::string> reason = availabilityBlockReason(snapshot)) {
        return handleAcceptWithoutReadySession(*reason, acceptanceBlockStage(*reason, snapshot));
    }
    const std::string hostStage = hasTabConflictRisk(snapshot) ? "tabConflictLikely" : "hostTabPassedThrough";
    if (!snapshot.capability.isSupported()) {
        return handleAcceptWithoutReadySession(snapshot.capability.reason(), hostStage);
    }
    if (!snapshot.context) {
        return handleAcceptWithoutReadySession("No focused text input.", hostStage);
    }
    const FocusedInputSnapshot& input = *snapshot.context;
    const CompletionCompatibilityPolicy policy =
        CompletionCompatibilityPolicy::resolve(FocusedInputContext::fromSnapshot(input, 0));
    if (!policy.allowsTabAcceptance) {
        return handleAcceptWithoutReadySession(
            policy.reason.value_or("The focused app reserves Tab, so Quillora did not accept the suggestion."),
            "tabConflictLikely");
    }

    // A streaming partial on the screen is what the user accepts, as shown, whatever the final
    // text would have been.
    adoptShownPartial(input);

    if (!interactionState.activeSession && postExhaustionArm && postExhaustionArm->isOpen(executor_.now())) {
        if (!input.precedingText.ends_with(postExhaustionArm->expectedPrecedingTextSuffix)) {
            reportStage("postExhaustionTabSwallowed",
                        "Accept key swallowed while the follow-up prediction was still regenerating.");
        } else if (pendingQueuedAcceptSuffix) {
            reportStage("postExhaustionTabSwallowed",
                        "Additional accept key swallowed while one queued accept was already pending.");
        } else {
            pendingQueuedAcceptSuffix = postExhaustionArm->expectedPrecedingTextSuffix;
            acceptKeyQueued_ = true;
            reportStage("postExhaustionTabQueued",
                        "Accept key queued; the next ready suggestion will accept its first chunk immediately.");
        }
        return true;
    }

    const SuggestionAcceptancePreparation preparation =
        interactionState.prepareAcceptance(input, overlayState.value(), shortcut);
    if (const auto* invalid = preparation.invalid()) {
        return handleAcceptWithoutReadySession(invalid->reason, acceptancePreparationStage(invalid->reason));
    }
    const SuggestionAcceptancePreparation::Ready ready = *preparation.ready();
    if (overlayState.value().isVisible() && overlayState.value().geometry().showsAcceptanceHint) {
        reportStage("acceptHintVisible", "Accept-key hint was visible for a final suggestion.");
    }
    reportStage("finalReadyAcceptable", "Final visible suggestion validated for accept-key insertion.");
    return acceptPreparedChunk(shortcut, ready);
}

bool SuggestionCoordinator::acceptPreparedChunk(ShortcutType shortcut,
                                                const SuggestionAcceptancePreparation::Ready& ready)
{
    const FocusedInputContext& live = ready.liveContext;
    const ActiveSuggestionSession& session = ready.session;
    const std::string& chunk = ready.acceptedChunk;
    // A key queued for the suggestion after the last one is outdone by this one, pressed at a
    // suggestion on the screen: it must not take a word of the next suggestion as well.
    pendingQueuedAcceptSuffix.reset();

    const std::string expected = session.expectedPrecedingText(chunk);
    const foundation::Rect caret = predictedCaretRect(chunk, live);
    const FocusedInputContext optimistic = optimisticFocusContext(live, expected, caret);
    const bool directEditsAllowed = !interactionState.pendingInsertionConsumedCount && !holdAnchor;
    const int64_t chunkLength = static_cast<int64_t>(foundation::text::characterCount(chunk));
    const ActiveSuggestionSession advanced = session.advanced(chunkLength);
    const bool exhausted = advanced.isExhausted();
    const std::string action = acceptedAction(shortcut);

    // The snapshots published from here on show the field as this key leaves it.
    const AcceptedChunkScope scope(handlingAcceptedChunk_);

    std::optional<AcceptancePreviewRollback> rollback;
    if (!exhausted) {
        rollback = AcceptancePreviewRollback{
            .overlayState = overlayState.value(),
            .coordinatorState = state.value(),
            .holdAnchor = holdAnchor,
            .session = session,
            .liveContext = live,
            .pendingInsertionConsumedCount = interactionState.pendingInsertionConsumedCount,
        };
        invalidateWork();
        holdAnchor = true;
        lastScheduledContextKey =
            schedulingKey(optimistic.precedingText, optimistic.trailingText, optimistic.bundleIdentifier);
    }

    const bool overlayWasVisible = overlayState.value().isVisible();
    applyOptimisticFocus(expected, caret, live);

    if (!exhausted) {
        interactionState.activeSession = advanced;
        interactionState.pendingInsertionConsumedCount = advanced.consumedCharacterCount;
        publishSessionPreviews(advanced, action);
        const std::string remaining = advanced.remainingText();
        state.set(SuggestionDebugState::ready(remaining, advanced.latency));
        if (overlayWasVisible) {
            overlayController_->advanceAfterAcceptance(chunk, remaining);
            latestOverlayMessage.set("Advanced ghost text by the accepted chunk width.");
        } else {
            TextDirection direction = trailingTextDirection(chunk);
            if (direction == TextDirection::none) {
                direction = trailingTextDirection(live.precedingText);
            }
            SuggestionOverlayGeometry geometry =
                hintedGeometry(caret, live, direction == TextDirection::rightToLeft, live.axFontPointSize);
            geometry.focusChangeSequence = 0;
            recordRoundedDuration(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                                  presentKeepingOwnership(remaining, geometry, live));
        }
    }

    const int64_t replacementCount = session.prefixReplacementCharacterCount >= 1 && session.consumedCharacterCount == 0
                                         ? session.prefixReplacementCharacterCount
                                         : 0;
    const auto plan = makeInsertionPlan(chunk, replacementCount, optimistic.bundleIdentifier, optimistic.webContext,
                                        directEditsAllowed);
    bool inserted = false;
    if (const auto* error = std::get_if<SuggestionInsertionPlanningError>(&plan)) {
        suggestionInserter_->lastErrorMessage = std::string(message(*error));
    } else {
        // The field the suggestion was made for, with the text before the caret where the chunk
        // goes (the replaced characters still in it): the inserter places the chunk at the
        // field's own caret, and only while the field is the one this key was decided for.
        FocusedInputContext target = session.baseContext;
        if (replacementCount == 0) {
            target.precedingText = session.expectedPrecedingText("");
        }
        inserted = suggestionInserter_->insert(std::get<SuggestionInsertionPlan>(plan), target);
    }

    if (inserted) {
        acceptedInsertion_ = AcceptedInsertion{chunk, replacementCount};
        extendAcceptKeyOwnership(acceptKeyOwnershipSeconds);
        if (completionStatisticsRecorder_) {
            completionStatisticsRecorder_->recordAcceptance(session.latency);
            completionStatisticsRecorder_->recordAccepted(chunk, optimistic.bundleIdentifier);
        }
        focusModel_->refreshSnapshot();
        if (session.inlineAssistSource == InlineAssistSuggestion::Source::emoji) {
            suggestionSettings_->recordRecentEmojiSelection(chunk);
        }
        if (exhausted) {
            invalidateWork();
        }
        const SuggestionAcceptedChunkProgress progress =
            interactionState.advanceAfterAcceptedChunk(chunk, optimistic, session);
        if (const auto* next = progress.advanced()) {
            latestGenerationNumber.set(optimistic.generation);
            holdAnchor = true;
            lastScheduledContextKey =
                schedulingKey(optimistic.precedingText, optimistic.trailingText, optimistic.bundleIdentifier);
            publishSessionPreviews(next->session, action);
            state.set(SuggestionDebugState::ready(next->session.remainingText(), next->session.latency));
            schedulePostInsertionChecks();
            reportStage("tab-accepted-chunk",
                        "Inserted " + std::string(shortcutLabel(shortcut)) + " and kept the remaining tail active.");
            return true;
        }
        holdAnchor = false;
        const bool generated = !session.inlineAssistSource;
        if (generated) {
            const size_t consumed = static_cast<size_t>(std::max<int64_t>(session.consumedCharacterCount, 0));
            personalizationProvider_->learnAcceptedCompletion(
                foundation::text::prefix(session.fullText, consumed) + chunk, optimistic);
        }
        postExhaustionArm = PostExhaustionAcceptanceWindow::Arm::opening(executor_.now(), expected);
        latestGenerationNumber.set(optimistic.generation);
        clearActiveSession(false);
        hideOverlay("Overlay hidden because the accept key committed the final suggestion chunk.");
        latestAcceptanceAction.set("Accepted final chunk with the configured key.");
        state.set(SuggestionDebugState::idle());
        reportStage("tab-accepted-final-chunk",
                    generated ? "Inserted the final suggestion chunk and queued a refresh."
                              : "Inserted the final local assist chunk without an immediate generation retry.");
        if (generated) {
            scheduleGeneration(0);
        }
        return true;
    }

    if (completionStatisticsRecorder_) {
        completionStatisticsRecorder_->recordDropped();
    }
    const std::string failure = suggestionInserter_->lastErrorMessage.value_or("Suggestion insertion failed.");
    reportStage("insert-failed", failure);
    if (rollback) {
        rollBackFailedInsertion(*rollback);
        holdAnchor = rollback->holdAnchor;
    } else {
        // The optimistic focus showed the chunk in the field; it is not there.
        applyOptimisticFocus(live.precedingText, live.caretRect, live);
        if (!ownsAcceptKey()) {
            invalidateWork();
            clearActiveSession(true);
            hideOverlay("Overlay hidden because suggestion insertion failed.");
            state.set(SuggestionDebugState::idle());
        }
        holdAnchor = false;
    }
    return ownsAcceptKey() ? swallowAcceptKeyForHint(failure, "insert-failed") : false;
}

}  // namespace quillora
