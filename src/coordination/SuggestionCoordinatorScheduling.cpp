// Generation scheduling: cycles, the host-publish settle check, engine-cache resets and the
// focused-prompt prefill.

#include <cmath>
#include <utility>

#include "coordination/SuggestionCoordinator.h"
#include "core/SpeculativePromptPrefilling.h"
#include "focus/FocusTrackingModel.h"
#include "output/InlineAssistSuggestionProvider.h"
#include "prompting/SuggestionEligibility.h"

namespace quillora {

using foundation::Task;

namespace {

// A caret move up to this many points leaves a visible suggestion where it is.
constexpr double caretMoveTolerance = 0.5;

bool movedBeyondTolerance(double before, double after)
{
    // A difference that is not a number counts as within the tolerance.
    return std::abs(before - after) > caretMoveTolerance;
}

Task<void> resetCachedState(std::shared_ptr<SuggestionGenerating> engine)
{
    // A reset replaced before it started skips the engine.
    if (foundation::isCurrentTaskCancelled()) {
        co_return;
    }
    co_await engine->resetCachedState();
}

}  // namespace

void SuggestionCoordinator::scheduleGeneration(int64_t elapsedMilliseconds)
{
    const FocusSnapshot snapshot = currentFocusSnapshot();
    if (const std::optional<std::string> reason = availabilityBlockReason(snapshot)) {
        enterDisabledState(*reason);
        return;
    }
    if (snapshot.context) {
        const FocusedInputContext context = interactionState.contextBuffer.update(*snapshot.context);
        const std::string key = schedulingKey(context.precedingText, context.trailingText, context.bundleIdentifier);
        if (lastScheduledContextKey == key && overlayState.value().isVisible() &&
            state.value().kind() == SuggestionDebugState::Kind::ready) {
            // The suggestion on screen is already for this text.
            if (!lastScheduledCaretRect) {
                return;
            }
            if (!movedBeyondTolerance(lastScheduledCaretRect->x, context.caretRect.x) &&
                !movedBeyondTolerance(lastScheduledCaretRect->y, context.caretRect.y)) {
                return;
            }
            lastScheduledCaretRect = context.caretRect;
            repinVisibleSuggestion(context);
            return;
        }
        if (settledKeystroke && generationInFlight_ && generationInFlight_->workID == workController->latestWorkID &&
            generationInFlight_->contextGeneration == context.generation && generationInFlight_->key == key) {
            // The key's prediction already started the engine call for this very field; started
            // again, the generation would lose the time it has run, and keys typed at a steady
            // pace would outdate every generation before it ends.
            if (settlingKeystrokeAt) {
                keystrokeOfWork =
                    std::pair(generationInFlight_->workID, *std::exchange(settlingKeystrokeAt, std::nullopt));
            }
            return;
        }
        if (lastScheduledContextKey == key && isStreamingLatestWork()) {
            // The suggestion streaming onto the screen is already for this text: started again,
            // the text on the screen would belong to no work, and an accept key pressed at it
            // could take nothing. Its next part or its final text is drawn at the caret then.
            return;
        }
    }

    std::optional<int64_t> debounce = inlineAssistDebounceOverride();
    if (!debounce) {
        debounce = effectiveDebounceMilliseconds(executor_.now(), elapsedMilliseconds);
    }
    update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
        diagnostics.debounceMilliseconds = std::max<int64_t>(*debounce, 0);
        diagnostics.lastUpdatedAt = executor_.now();
    });
    const uint64_t workID = workController->startPresentationGate(*debounce);
    keystrokeOfWork.reset();
    if (settledKeystroke && settlingKeystrokeAt) {
        keystrokeOfWork = std::pair(workID, *std::exchange(settlingKeystrokeAt, std::nullopt));
    }
    logLatency("debounce", static_cast<double>(*debounce));
    state.set(SuggestionDebugState::debouncing());
    reportStage("debouncing", "Generating while coalescing presentation for " + std::to_string(*debounce) +
                                  "ms (adaptive debounce).");
    // Nobody keeps the cycle: it ends by itself once its work is superseded.
    (void)runDebouncedWork(workID);
}

std::optional<int64_t> SuggestionCoordinator::inlineAssistDebounceOverride()
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (availabilityBlockReason(snapshot) || !snapshot.context ||
        !isEligibleForSuggestion(snapshot.context->precedingText)) {
        return std::nullopt;
    }
    const FocusedInputContext context = interactionState.contextBuffer.update(*snapshot.context);
    if (personalizationProvider_->dictionaryMatch(context)) {
        return 0;
    }
    if (inlineAssistSuggestion(context, settingsSnapshot, configuration)) {
        return 8;
    }
    return std::nullopt;
}

void SuggestionCoordinator::handleInjectedContextReady(const FocusedInputIdentity& identity)
{
    focusModel_->refreshSnapshot();
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (!snapshot.capability.isSupported() || !snapshot.context) {
        return;
    }
    const FocusedInputSnapshot& input = *snapshot.context;
    if (input.processIdentifier != identity.processIdentifier ||
        input.elementIdentifier != identity.elementIdentifier ||
        input.focusChangeSequence != identity.focusChangeSequence) {
        return;
    }
    if (isEligibleForSuggestion(input.precedingText)) {
        scheduleGeneration(0);
    }
}

void SuggestionCoordinator::armHostPublishSettleCheck()
{
    const uint64_t generation = ++hostPublishSettleGeneration;
    const PostKeystrokeFocusSettlePolicy::Baseline baseline =
        PostKeystrokeFocusSettlePolicy::Baseline::of(settleReading());
    const double armedAt = executor_.uptime();
    const PostKeystrokeFocusSettlePolicy::Timing timing{};
    settleScheduler(timing.firstRetryInterval, [weak = weak_from_this(), generation, baseline, armedAt, timing] {
        if (auto self = weak.lock()) {
            self->runHostPublishSettleCheck(generation, baseline, armedAt, timing);
        }
    });
}

std::optional<FocusedInputSnapshot> SuggestionCoordinator::settleReading() const
{
    // The published snapshot holds the prediction of the typed key: compared with a baseline
    // that holds it too, the field would look unchanged until the ceiling.
    if (const auto model = std::dynamic_pointer_cast<FocusTrackingModel>(focusModel_)) {
        return model->reportedSnapshot().context;
    }
    return focusModel_->snapshot().context;
}

void SuggestionCoordinator::runHostPublishSettleCheck(uint64_t generation,
                                                      const PostKeystrokeFocusSettlePolicy::Baseline& baseline,
                                                      double armedAt,
                                                      const PostKeystrokeFocusSettlePolicy::Timing& timing)
{
    // A newer keystroke armed its own check.
    if (generation != hostPublishSettleGeneration) {
        return;
    }
    focusModel_->refreshSnapshot();
    if (generation != hostPublishSettleGeneration) {
        return;
    }
    const PostKeystrokeFocusSettlePolicy::Outcome outcome =
        PostKeystrokeFocusSettlePolicy::evaluate(baseline, settleReading());
    // Whole microseconds, so that a look made exactly at the ceiling counts as reaching it.
    const double waited = std::round((executor_.uptime() - armedAt) * 1e6) / 1e6;
    const int64_t waitedMilliseconds = std::max<int64_t>(static_cast<int64_t>(waited * 1000.0), 0);
    const bool withinCeiling = waited < timing.waitCeiling;

    using Outcome = PostKeystrokeFocusSettlePolicy::Outcome;
    if (outcome == Outcome::pending && withinCeiling) {
        settleScheduler(timing.steadyPollInterval, [weak = weak_from_this(), generation, baseline, armedAt, timing] {
            if (auto self = weak.lock()) {
                self->runHostPublishSettleCheck(generation, baseline, armedAt, timing);
            }
        });
        return;
    }
    if (outcome == Outcome::inputLost && withinCeiling) {
        invalidateAndHide("Overlay hidden because the focused field changed.", true);
        state.set(SuggestionDebugState::idle());
        return;
    }
    recordKeystrokeTimestamp();
    logLatency("settle", (executor_.uptime() - armedAt) * 1000.0);
    settledKeystroke = true;
    scheduleGeneration(waitedMilliseconds);
    settledKeystroke = false;
}

void SuggestionCoordinator::resetEngineCache()
{
    if (pendingCacheReset) {
        pendingCacheReset->task.cancel();
    }
    const uint64_t sequence = ++cacheResetSequence;
    // The task holds the engine, not the coordinator.
    pendingCacheReset = PendingCacheReset{.sequence = sequence, .task = resetCachedState(suggestionEngine_)};
}

void SuggestionCoordinator::prefillFocusedPrompt(const FocusedInputContext& context)
{
    if (!usesLocalModel(settingsSnapshot.selectedEngine) ||
        !std::dynamic_pointer_cast<SpeculativePromptPrefilling>(suggestionEngine_) ||
        !isEligibleForSuggestion(context.precedingText)) {
        return;
    }
    if (focusPrefillTask) {
        focusPrefillTask->cancel();
    }
    focusPrefillTask = runFocusPrefill(weak_from_this(), context);
}

Task<void> SuggestionCoordinator::runFocusPrefill(std::weak_ptr<SuggestionCoordinator> weakSelf,
                                                  FocusedInputContext context)
{
    if (weakSelf.expired()) {
        co_return;
    }
    co_await waitForCacheReset(weakSelf);
    if (foundation::isCurrentTaskCancelled()) {
        co_return;
    }
    std::shared_ptr<SuggestionCoordinator> self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    self->focusModel_->refreshSnapshot();
    const FocusSnapshot snapshot = self->focusModel_->snapshot();
    if (snapshot.context && snapshot.context->identityKey() != context.identityKey()) {
        // Another field, or another text, is focused now.
        co_return;
    }
    const Task<SuggestionRequestBuildResult> building = self->buildRequest(context, self->requestInputs(context));
    self.reset();
    const SuggestionRequestBuildResult built = co_await building;
    if (foundation::isCurrentTaskCancelled()) {
        co_return;
    }
    self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    if (const auto prefilling = std::dynamic_pointer_cast<SpeculativePromptPrefilling>(self->suggestionEngine_)) {
        self.reset();
        co_await prefilling->prefill(built.request);
    }
}

void SuggestionCoordinator::cancelFocusPrefill()
{
    if (focusPrefillTask) {
        focusPrefillTask->cancel();
        focusPrefillTask.reset();
    }
    (void)cancelEnginePrefill(weak_from_this());
}

Task<void> SuggestionCoordinator::cancelEnginePrefill(std::weak_ptr<SuggestionCoordinator> weakSelf)
{
    std::shared_ptr<SuggestionCoordinator> self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    if (const auto prefilling = std::dynamic_pointer_cast<SpeculativePromptPrefilling>(self->suggestionEngine_)) {
        self.reset();
        co_await prefilling->cancelPrefill();
    }
}

Task<void> SuggestionCoordinator::awaitPendingCacheReset() { return waitForCacheReset(weak_from_this()); }

Task<void> SuggestionCoordinator::waitForCacheReset(std::weak_ptr<SuggestionCoordinator> weakSelf)
{
    const auto self = weakSelf.lock();
    if (!self || !self->pendingCacheReset) {
        return Task<void>::run([]() -> Task<void> { co_return; });
    }
    return waitForCacheResetOf(std::move(weakSelf), *self->pendingCacheReset);
}

Task<void> SuggestionCoordinator::waitForCacheResetOf(std::weak_ptr<SuggestionCoordinator> weakSelf,
                                                      PendingCacheReset pending)
{
    co_await pending.task;
    const auto self = weakSelf.lock();
    // A newer reset replaced the pair: it stays for its own waiters.
    if (self && self->pendingCacheReset && self->pendingCacheReset->sequence == pending.sequence) {
        self->pendingCacheReset.reset();
    }
}

}  // namespace quillora
