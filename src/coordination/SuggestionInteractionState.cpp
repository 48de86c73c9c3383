#include "coordination/SuggestionInteractionState.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "output/SuggestionTextNormalization.h"

namespace quillora {

SuggestionAcceptancePreparation SuggestionInteractionState::prepareAcceptance(const FocusedInputSnapshot& snapshot,
                                                                              const OverlayState& overlayState,
                                                                              ShortcutType shortcut)
{
    foundation::assertMainThread();
    const auto refuse = [](std::string reason) {
        return SuggestionAcceptancePreparation{SuggestionAcceptancePreparation::Invalid{std::move(reason)}};
    };
    static constexpr const char* kNoMatchingGhostText =
        "Accept key passed through because no visible ghost text matched the ready suggestion.";
    if (!activeSession) {
        return refuse("Accept key passed through because no valid suggestion was ready.");
    }
    if (snapshot.selection.length != 0) {
        return refuse("Accept key passed through because text is currently selected.");
    }
    if (overlayState.isVisible() &&
        !foundation::text::canonicallyEqual(normalizedSuggestionText(overlayState.text()),
                                            normalizedSuggestionText(activeSession->remainingText()))) {
        return refuse(kNoMatchingGhostText);
    }
    FocusedInputContext liveContext = contextBuffer.update(snapshot);
    if (!overlayState.isVisible()) {
        // Only an insertion still on its way keeps the hidden suggestion acceptable.
        if (!pendingInsertionConsumedCount) {
            return refuse(kNoMatchingGhostText);
        }
        const FocusedInputContext& base = activeSession->baseContext;
        if (liveContext.processIdentifier != base.processIdentifier ||
            liveContext.focusChangeSequence != base.focusChangeSequence) {
            return refuse("Accept key passed through because the focused field changed.");
        }
    } else {
        const ActiveSuggestionReconciliation reconciliation =
            reconcileActiveSuggestion(*activeSession, liveContext, pendingInsertionConsumedCount);
        if (const auto* invalid = reconciliation.invalid()) {
            return {*invalid};
        }
        activeSession = reconciliation.valid()->session;
        pendingInsertionConsumedCount = reconciliation.valid()->pendingInsertionConsumedCount;
    }
    if (activeSession->isExhausted()) {
        return refuse("Accept key passed through because no remaining suggestion text was available.");
    }
    std::string chunk = acceptanceChunk(*activeSession, shortcut);
    if (chunk.empty()) {
        return refuse("Accept key passed through because no remaining suggestion chunk was available.");
    }
    if (normalizedSuggestionText(chunk).empty()) {
        return refuse("Accept key passed through because the visible suggestion chunk was empty.");
    }
    return {SuggestionAcceptancePreparation::Ready{std::move(liveContext), *activeSession, std::move(chunk)}};
}

SuggestionAcceptedChunkProgress SuggestionInteractionState::advanceAfterAcceptedChunk(
    std::string_view chunk, const FocusedInputContext& context, const ActiveSuggestionSession& session)
{
    foundation::assertMainThread();
    ActiveSuggestionSession advanced = session.advanced(static_cast<int64_t>(foundation::text::characterCount(chunk)));
    if (advanced.isExhausted()) {
        pendingInsertionConsumedCount.reset();
        activeSession.reset();
        return {SuggestionAcceptedChunkProgress::Exhausted{context.generation}};
    }
    pendingInsertionConsumedCount = advanced.consumedCharacterCount;
    activeSession = advanced;
    return {SuggestionAcceptedChunkProgress::Advanced{std::move(advanced), context.generation}};
}

std::optional<SuggestionStoredSessionReconciliation> SuggestionInteractionState::reconcileStoredSession(
    const FocusedInputSnapshot& snapshot)
{
    foundation::assertMainThread();
    if (!activeSession) {
        return std::nullopt;
    }
    FocusedInputContext liveContext = contextBuffer.update(snapshot);
    const ActiveSuggestionReconciliation reconciliation =
        reconcileActiveSuggestion(*activeSession, liveContext, pendingInsertionConsumedCount);
    if (const auto* invalid = reconciliation.invalid()) {
        return SuggestionStoredSessionReconciliation{*invalid};
    }
    const auto& valid = *reconciliation.valid();
    activeSession = valid.session;
    pendingInsertionConsumedCount = valid.pendingInsertionConsumedCount;
    return SuggestionStoredSessionReconciliation{
        SuggestionStoredSessionReconciliation::Valid{std::move(liveContext), valid.session, valid.advancement}};
}

std::optional<SuggestionReuseHistory::Promotion> SuggestionInteractionState::promoteReusableSuggestion(
    const FocusedInputContext& liveContext, bool afterDeletion)
{
    foundation::assertMainThread();
    if (activeSession) {
        return std::nullopt;
    }
    std::optional<SuggestionReuseHistory::Promotion> promotion;
    if (afterDeletion) {
        using Kind = SuggestionReuseHistory::ReuseKind;
        for (const Kind kind : {Kind::rollback, Kind::append}) {
            const SuggestionReuseHistory::Decision decision = reuseHistory.decision(liveContext, kind);
            if (const auto* reuse = decision.reuse()) {
                promotion = SuggestionReuseHistory::Promotion::of(*reuse);
                break;
            }
        }
    } else {
        promotion = reuseHistory.promotion(liveContext);
    }
    if (promotion) {
        activeSession = promotion->session;
        pendingInsertionConsumedCount.reset();
    }
    return promotion;
}

void SuggestionInteractionState::recordReuseSnapshot(const std::vector<SuggestionPromotionBranch>& branches,
                                                     const FocusedInputContext& context)
{
    foundation::assertMainThread();
    if (const auto cache = SuggestionPromotionCache::fromBranches(branches, context)) {
        reuseHistory.record(*cache);
    }
}

}  // namespace quillora
