// Hosted refinements of the visible local suggestion in the hybrid engine.

#include <algorithm>
#include <cmath>
#include <string>

#include "coordination/SuggestionCoordinator.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"

namespace quillora {

using foundation::Task;

namespace {

// A refinement slower than this would replace text the user has been reading for too long.
constexpr int64_t hybridLatencyBudgetMicroseconds = 1'400'000;
constexpr std::string_view hybridDropStage = "hybrid-stale-drop";

}  // namespace

Task<void> SuggestionCoordinator::receiveHybridRefinement(HybridSuggestionRefinement refinement)
{
    // The task's body runs on the main executor, whichever thread calls this.
    return judgeHybridRefinement(weak_from_this(), std::move(refinement));
}

Task<void> SuggestionCoordinator::judgeHybridRefinement(std::weak_ptr<SuggestionCoordinator> weakSelf,
                                                        HybridSuggestionRefinement refinement)
{
    std::optional<Task<void>> presenting;
    if (const auto self = weakSelf.lock()) {
        presenting = self->applyHybridRefinement(std::move(refinement));
    }
    if (presenting) {
        co_await *presenting;
    }
}

std::optional<std::string_view> SuggestionCoordinator::hybridRefinementDropReason(
    const HybridSuggestionRefinement& refinement, const FocusedInputContext& live, int64_t elapsedMicroseconds) const
{
    const FocusedInputIdentity& identity = refinement.focusedInputIdentity;
    if (live.processIdentifier != identity.processIdentifier || live.elementIdentifier != identity.elementIdentifier ||
        live.focusChangeSequence != identity.focusChangeSequence || live.generation != refinement.generation) {
        return "Dropped cloud refinement because focus, field identity, or text generation changed.";
    }
    if (live.selection.length != 0) {
        return "Dropped cloud refinement because the focused field has selected text.";
    }
    if (elapsedMicroseconds > hybridLatencyBudgetMicroseconds) {
        return "Dropped cloud refinement because it exceeded the Hybrid latency budget.";
    }
    if (!interactionState.activeSession) {
        return "Dropped cloud refinement because no active local suggestion session remains.";
    }
    const ActiveSuggestionSession& session = *interactionState.activeSession;
    const FocusedInputContext& base = session.baseContext;
    if (base.processIdentifier != live.processIdentifier || base.elementIdentifier != live.elementIdentifier ||
        base.focusChangeSequence != live.focusChangeSequence || base.generation != live.generation ||
        base.precedingText != live.precedingText || base.trailingText != live.trailingText) {
        return "Dropped cloud refinement because the active local session no longer matches the field.";
    }
    const std::string remaining = foundation::text::dropFirst(
        session.fullText, static_cast<size_t>(std::max<int64_t>(session.consumedCharacterCount, 0)));
    const OverlayState& overlay = overlayState.value();
    if (!overlay.isVisible() || overlay.text() != remaining) {
        return "Dropped cloud refinement because the visible local suggestion changed or disappeared.";
    }
    if (session.inlineAssistSource || session.prefixReplacementCharacterCount != 0) {
        return "Dropped cloud refinement because the local suggestion is a deterministic inline assist.";
    }
    if (session.consumedCharacterCount != 0 || session.isExhausted()) {
        return "Dropped cloud refinement because the local suggestion was already partially or fully accepted.";
    }
    if (session.fullText != refinement.localText || remaining != refinement.localText) {
        return "Dropped cloud refinement because the visible local text no longer matches the cloud baseline.";
    }
    return std::nullopt;
}

std::optional<Task<void>> SuggestionCoordinator::applyHybridRefinement(HybridSuggestionRefinement refinement)
{
    // Silent ends: the mode was switched off, or no field may take suggestions now.
    if (settingsSnapshot.selectedEngine != SuggestionEngineKind::hybridLocalCloud) {
        return std::nullopt;
    }
    focusModel_->refreshSnapshot();
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (availabilityBlockReason(snapshot) || !snapshot.context) {
        return std::nullopt;
    }
    const FocusedInputContext live = interactionState.contextBuffer.update(*snapshot.context);
    const foundation::WallTime now = executor_.now();
    // Whole microseconds, so that the budget's edge does not depend on how the two dates round.
    const int64_t elapsedMicroseconds = std::llround((now - refinement.startedAt) * 1e6);

    if (const std::optional<std::string_view> reason =
            hybridRefinementDropReason(refinement, live, elapsedMicroseconds)) {
        update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
            diagnostics.hybridRefinementDropCount += 1;
            diagnostics.lastUpdatedAt = now;
        });
        reportStage(hybridDropStage, *reason);
        if (foundation::ProcessInfo::current().hasArgument("-quillora-debug")) {
            const uint64_t workID = workController->latestWorkID;
            logger_.dumpBlock(SuggestionDebugLogger::DumpKind::rawOutput, hybridDropStage, workID,
                              refinement.generation, refinement.result.rawText);
            logger_.dumpBlock(SuggestionDebugLogger::DumpKind::normalizedOutput, hybridDropStage, workID,
                              refinement.generation, refinement.result.text);
        }
        return std::nullopt;
    }

    update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
        diagnostics.hybridRefinementMilliseconds = std::max<int64_t>(elapsedMicroseconds / 1000, 0);
        diagnostics.lastUpdatedAt = now;
    });
    return handleGenerationResult(std::move(refinement.result), workController->latestWorkID);
}

}  // namespace quillora
