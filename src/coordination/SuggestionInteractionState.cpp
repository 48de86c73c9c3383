#include "coordination/SuggestionInteractionState.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"

namespace quillora {

SuggestionAcceptedChunkProgress SuggestionInteractionState::advanceAfterAcceptedChunk(
    std::string_view chunk, const FocusedInputContext& context, const ActiveSuggestionSession& session)
{
    foundation::assertMainThread();
    ActiveSuggestionSession advanced =
        session.advanced(static_cast<int64_t>(foundation::text::characterCount(chunk)));
    if (advanced.isExhausted()) {
        pendingInsertionConsumedCount.reset();
        activeSession.reset();
        return {SuggestionAcceptedChunkProgress::Exhausted{context.generation}};
    }
    pendingInsertionConsumedCount = advanced.consumedCharacterCount;
    activeSession = advanced;
    return {SuggestionAcceptedChunkProgress::Advanced{std::move(advanced), context.generation}};
}

std::optional<SuggestionStoredSessionReconciliation>
SuggestionInteractionState::reconcileStoredSession(const FocusedInputSnapshot& snapshot)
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

std::optional<SuggestionReuseHistory::Promotion>
SuggestionInteractionState::promoteReusableSuggestion(const FocusedInputContext& liveContext, bool afterDeletion)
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
