// Result validation and presentation: what becomes of one finished result once its
// presentation gate has opened.

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "coordination/LatencyBudgetPolicy.h"
#include "coordination/SuggestionCoordinator.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "prompting/SuggestionEligibility.h"
#include "text/TextDirection.h"

namespace quillora {

using foundation::Task;

namespace {

// The end of the text before the caret that a prediction record describes.
constexpr size_t predictionContextTailCharacters = 80;

}  // namespace

Task<void> SuggestionCoordinator::handleGenerationResult(SuggestionResult result, uint64_t workID)
{
    return validateResult(weak_from_this(), std::move(result), workID);
}

void SuggestionCoordinator::reportResultStage(std::string_view stage, const std::string& message,
                                              const SuggestionResult& result, uint64_t workID)
{
    reportStage(stage, message);
    if (!foundation::ProcessInfo::current().hasArgument("-quillora-debug")) {
        return;
    }
    logger_.dumpBlock(SuggestionDebugLogger::DumpKind::rawOutput, stage, workID, result.generation, result.rawText);
    logger_.dumpBlock(SuggestionDebugLogger::DumpKind::normalizedOutput, stage, workID, result.generation, result.text);
}

void SuggestionCoordinator::writePrediction(PredictionDiagnosticRecord::Outcome outcome,
                                            const FocusedInputContext& context, const SuggestionResult& result)
{
    if (!predictionDiagnosticWriter_) {
        return;
    }
    const bool includesPrivateText = DiagnosticRedactor::isPrivateDiagnosticsEnabled();
    const bool shown = outcome.kind() == PredictionDiagnosticRecord::Outcome::Kind::shown;
    const std::string tail = foundation::text::suffix(context.precedingText, predictionContextTailCharacters);
    const SuggestionPipelineDiagnostics& diagnostics = latestPipelineDiagnostics.value();
    PredictionDiagnosticRecord record{
        .timestamp = executor_.now(),
        .engineLabel = std::string(toRawValue(settingsSnapshot.selectedEngine)),
        .outcome = std::move(outcome),
        .generationMilliseconds = diagnostics.generationMilliseconds,
        .requestBuildMilliseconds = diagnostics.requestBuildMilliseconds,
        .contextTailLength = static_cast<int64_t>(foundation::text::scalars(context.precedingText).size()),
        .contextTailHash = fnv1a64Hash(tail),
        .rawContextTail = includesPrivateText ? std::optional<std::string>(tail) : std::nullopt,
        .rawCandidateText = includesPrivateText ? std::optional<std::string>(result.rawText) : std::nullopt,
        .rawShownText = includesPrivateText && shown ? std::optional<std::string>(result.text) : std::nullopt,
    };
    predictionDiagnosticWriter_->write(record);
}

Task<void> SuggestionCoordinator::validateResult(std::weak_ptr<SuggestionCoordinator> weakSelf, SuggestionResult result,
                                                 uint64_t workID)
{
    std::shared_ptr<SuggestionWorkController> controller;
    double arrivedAt = 0;
    if (const auto self = weakSelf.lock()) {
        controller = self->workController;
        arrivedAt = self->executor_.uptime();
    } else {
        co_return;
    }
    const bool gateOpened = co_await controller->waitForPresentationGate(workID);
    const std::shared_ptr<SuggestionCoordinator> self = weakSelf.lock();
    if (self && gateOpened) {
        // Keys typed meanwhile come first, as after an engine call: an instant result (an
        // autocorrection, a dictionary expansion) is made from a reading that a key typed since
        // may have outdated, and drawn it would be taken away under an accept key.
        self->eventTaps_.deliverPendingEvents();
    }
    // A result of superseded work leaves no trace.
    if (!self || !gateOpened || workID != self->workController->latestWorkID) {
        co_return;
    }
    // How long a result that came before its presentation gate opened waited for it.
    self->logLatency("gateWait", (self->executor_.uptime() - arrivedAt) * 1000.0);
    // From here on nothing suspends: the checks and what they publish see one field.
    const std::shared_ptr<CompletionStatisticsRecording>& statistics = self->completionStatisticsRecorder_;
    if (statistics) {
        statistics->recordGenerated(result.latency);
    }
    const auto recordDropped = [&] {
        if (statistics) {
            statistics->recordDropped();
        }
    };

    self->focusModel_->refreshSnapshot();
    const FocusSnapshot snapshot = self->focusModel_->snapshot();
    if (const std::optional<std::string> reason = self->availabilityBlockReason(snapshot)) {
        recordDropped();
        self->enterDisabledState(*reason);
        co_return;
    }
    if (!snapshot.context) {
        recordDropped();
        self->enterDisabledState(snapshot.capability.isSupported() ? "Supported" : snapshot.capability.reason());
        co_return;
    }
    const FocusedInputContext context = self->interactionState.contextBuffer.update(*snapshot.context);

    if (context.generation != result.generation) {
        // The field's text moved on while the engine worked.
        recordDropped();
        self->clearActiveSession(false);
        self->latestRawModelOutput.set(SuggestionDebugLogger::preview(result.rawText));
        update(self->latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
            ++diagnostics.staleResultDropCount;
            diagnostics.lastUpdatedAt = self->executor_.now();
        });
        self->reportResultStage(
            "stale-drop", "Dropped stale result because live generation is " + std::to_string(context.generation) + ".",
            result, workID);
        self->hideOverlay("Overlay hidden because a stale result was dropped.");
        self->state.set(SuggestionDebugState::idle());
        if (context.selection.length == 0 && isEligibleForSuggestion(context.precedingText)) {
            self->scheduleGeneration(0);
        }
        co_return;
    }

    self->latestRawModelOutput.set(SuggestionDebugLogger::preview(result.rawText));

    if (result.text.empty()) {
        if (result.suppressionReason) {
            if (statistics) {
                statistics->recordSuppressed();
            }
            self->clearActiveSession(false);
            self->hideOverlay("Overlay hidden because the generated continuation was suppressed.");
            self->state.set(SuggestionDebugState::idle());
            const std::string reason(diagnosticMessage(*result.suppressionReason));
            self->reportResultStage("suppressed-result", "Suppressed generated continuation: " + reason + ".", result,
                                    workID);
            self->writePrediction(PredictionDiagnosticRecord::Outcome::suppressed(reason), context, result);
        } else {
            recordDropped();
            self->clearActiveSession(false);
            self->hideOverlay("Overlay hidden because the model returned an empty continuation.");
            self->state.set(SuggestionDebugState::idle());
            self->reportResultStage("empty-result",
                                    "Model returned an empty or whitespace-only continuation after normalization.",
                                    result, workID);
            self->writePrediction(PredictionDiagnosticRecord::Outcome::noCandidate("empty-after-normalization"),
                                  context, result);
        }
        co_return;
    }

    if (context.selection.length != 0) {
        recordDropped();
        self->clearActiveSession(true);
        self->hideOverlay("Overlay hidden because text is selected.");
        self->state.set(SuggestionDebugState::idle());
        self->reportResultStage("selected-text", "Ignored the suggestion because the current field has selected text.",
                                result, workID);
        co_return;
    }

    // Presentation.
    self->latestLatencyMilliseconds.set(static_cast<int64_t>(result.latency * 1000.0));
    self->latestGenerationNumber.set(result.generation);
    ActiveSuggestionSession session;
    session.baseContext = context;
    session.fullText = result.text;
    session.latency = result.latency;
    session.inlineAssistSource = result.inlineAssistSource;
    session.prefixReplacementCharacterCount =
        std::clamp<int64_t>(result.prefixReplacementCharacterCount, 0,
                            static_cast<int64_t>(foundation::text::characterCount(context.precedingText)));
    self->interactionState.activeSession = session;
    self->interactionState.pendingInsertionConsumedCount.reset();
    self->interactionState.reuseHistory.recordSession(session);
    if (!result.promotionBranches.empty()) {
        self->interactionState.recordReuseSnapshot(result.promotionBranches, context);
    }
    self->publishSessionPreviews(session, "Generated new suggestion.");
    self->state.set(SuggestionDebugState::ready(session.fullText, result.latency));

    const bool rightToLeft = trailingTextDirection(context.precedingText) == TextDirection::rightToLeft;
    if (const std::optional<FocusedInputContext> live = self->currentFocusedContext()) {
        const SuggestionOverlayGeometry geometry =
            hintedGeometry(context.caretRect, context, rightToLeft, live->axFontPointSize);
        self->recordRoundedDuration(&SuggestionPipelineDiagnostics::overlayUpdateMilliseconds,
                                    self->presentKeepingOwnership(session.fullText, geometry, *live));
        self->noteGhostShown(workID);
    }
    // The presenter may keep the text off the screen (it would not fit the field, the field is
    // gone): the prediction log says so rather than that it was shown.
    const OverlayState& presented = self->overlayState.value();
    const bool shown = presented.isVisible() && presented.text() == session.fullText;

    if (const std::optional<std::string> line =
            LatencyBudgetPolicy::logLine(LatencyBudgetPolicy::breaches(self->latestPipelineDiagnostics.value()));
        line && SuggestionDebugLogger::isDebugOutputEnabled()) {
        self->logger_.log(*line);
    }
    if (statistics) {
        statistics->recordShown();
    }
    self->writePrediction(
        shown ? PredictionDiagnosticRecord::Outcome::shown()
              : PredictionDiagnosticRecord::Outcome::noCandidate(
                    "not-shown: " +
                    (presented.isVisible() ? std::string("another text is on the screen") : presented.reason())),
        context, result);
    self->reportResultStage("ready", "Accepted a non-empty normalized suggestion.", result, workID);

    // An accept key queued while the previous suggestion was being used up takes the first
    // word of this one.
    if (self->pendingQueuedAcceptSuffix && !session.inlineAssistSource && self->postExhaustionArm &&
        self->postExhaustionArm->expiresAt >= self->executor_.now() &&
        foundation::text::hasSuffix(context.precedingText, *self->pendingQueuedAcceptSuffix)) {
        self->pendingQueuedAcceptSuffix.reset();
        self->postExhaustionArm.reset();
        self->takingQueuedAcceptKey_ = true;
        self->handleAcceptKey(ShortcutType::word);
        self->takingQueuedAcceptKey_ = false;
    }
}

}  // namespace quillora
