#include "support/CoordinatorServiceFakes.h"

#include "foundation/MainExecutor.h"

namespace quillora::testing {

FakePermissionProvider::FakePermissionProvider(bool inputMonitoring, bool screenRecording,
                                               std::shared_ptr<CallJournal> journal)
    : CallRecorder("permissions", std::move(journal)), inputMonitoring_(inputMonitoring),
      screenRecording_(screenRecording)
{
}

foundation::Publisher<bool> FakePermissionProvider::inputMonitoringGrantedPublisher() const
{
    record("inputMonitoringGrantedPublisher");
    return inputMonitoring_.publisher();
}

foundation::Publisher<bool> FakePermissionProvider::screenRecordingGrantedPublisher() const
{
    record("screenRecordingGrantedPublisher");
    return screenRecording_.publisher();
}

bool FakeInputMonitor::deliver(const CapturedInputEvent& event)
{
    record("deliver");
    if (!shouldProcessEvent || !shouldProcessEvent()) {
        return false;
    }
    return onEvent ? onEvent(event) : false;
}

void FakeInputMonitor::deliverSuppressedSyntheticInput()
{
    record("deliverSuppressedSyntheticInput");
    if (onSuppressedSyntheticInput) {
        onSuppressedSyntheticInput();
    }
}

void FakeOverlayController::show(const std::string& text, const SuggestionOverlayGeometry& geometry,
                                 const SuggestionOverlayPlacement& placement)
{
    if (refusesWith) {
        hide(*refusesWith);
        return;
    }
    record("show");
    shows.push_back({text, geometry, placement});
    setState(OverlayState::visible(text, geometry));
}

void FakeOverlayController::hide(const std::string& reason)
{
    record("hide");
    hideReasons.push_back(reason);
    setState(OverlayState::hidden(reason));
}

void FakeOverlayController::advanceAfterAcceptance(const std::string& /*acceptedText*/,
                                                   const std::string& remainingText)
{
    record("advanceAfterAcceptance");
    if (remainingText.empty()) {
        hideReasons.push_back("Overlay hidden because the suggestion tail was exhausted.");
        setState(OverlayState::hidden("Overlay hidden because the suggestion tail was exhausted."));
        return;
    }
    setState(OverlayState::visible(remainingText, state_.geometry()));
}

void FakeOverlayController::setState(OverlayState state)
{
    state_ = std::move(state);
    if (onStateChange) {
        onStateChange(state_);
    }
}

bool FakeSuggestionInserter::insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& context)
{
    record("insert");
    insertions.push_back({plan, context});
    if (!succeeds) {
        lastErrorMessage = failureMessage;
        return false;
    }
    if (writeDelay) {
        const auto write = [field = field_, plan, caret = context.selection.location] {
            field->write(plan.text, plan.replacementCharacterCount, std::max(field->input().selection.location, caret));
        };
        if (*writeDelay <= 0) {
            write();
        } else {
            foundation::MainExecutor::current().runAfter(*writeDelay, write);
        }
    }
    return true;
}

void FakeSettingsProvider::recordRecentEmojiSelection(const std::string& emoji)
{
    record("recordRecentEmojiSelection");
    recentEmojiSelections.push_back(emoji);
}

namespace {

foundation::Task<std::optional<int64_t>> answerCount(std::optional<int64_t> count) { co_return count; }

}  // namespace

foundation::Task<std::optional<int64_t>> FakeRuntimeModelProvider::tokenCount(std::string text)
{
    record("tokenCount");
    if (onTokenCount) {
        onTokenCount(text);
    }
    countedTexts.push_back(std::move(text));
    return answerCount(scriptedTokenCount);
}

int64_t FakeClipboardProvider::changeCount() const
{
    record("changeCount");
    return count;
}

std::optional<std::string> FakeClipboardProvider::currentContext()
{
    record("currentContext");
    return text;
}

std::optional<std::string> FakeClipboardRelevanceFilter::relevantContext(
    const std::optional<std::string>& clipboardContext, int64_t changeCount, const std::string& precedingText)
{
    record("relevantContext");
    questions.push_back({clipboardContext, changeCount, precedingText});
    return decide(clipboardContext);
}

void FakeStatisticsRecorder::recordGenerated(std::optional<double> latency)
{
    record("recordGenerated");
    generatedLatencies.push_back(latency);
}

void FakeStatisticsRecorder::recordAcceptance(std::optional<double> latency)
{
    record("recordAcceptance");
    acceptanceLatencies.push_back(latency);
}

void FakeStatisticsRecorder::recordAccepted(const std::string& text, const std::optional<std::string>& bundleIdentifier)
{
    record("recordAccepted");
    acceptedTexts.emplace_back(text, bundleIdentifier);
}

std::vector<std::string> FakeWritingHistory::recentSamples(const WritingHistoryQuery& query)
{
    record("recentSamples");
    queries.push_back(query);
    return samples;
}

void FakePersonalizationProvider::learnAcceptedCompletion(const std::string& acceptedText,
                                                          const std::optional<FocusedInputContext>& context)
{
    record("learnAcceptedCompletion");
    learned.push_back({acceptedText, context});
}

std::optional<InlineAssistSuggestion> FakePersonalizationProvider::dictionaryMatch(
    const FocusedInputContext& /*context*/)
{
    record("dictionaryMatch");
    return scriptedDictionaryMatch;
}

std::optional<PersonalizationContextProviding::PromptContext>
FakePersonalizationProvider::makePersonalizationPromptContext(const FocusedInputContext& /*context*/)
{
    record("makePersonalizationPromptContext");
    return scriptedPromptContext;
}

void FakeVisualContextCoordinator::changeState(VisualContextStatus status, std::optional<std::string> excerpt)
{
    currentStatus = std::move(status);
    currentExcerpt = std::move(excerpt);
    if (onStateChange) {
        onStateChange(currentStatus, currentExcerpt);
    }
}

void FakeVisualContextCoordinator::updateVisualContext(const FocusedInputSnapshot& snapshot)
{
    record("updateVisualContext");
    updates.push_back(snapshot);
}

void FakeVisualContextCoordinator::resetVisualContext(bool clearCache)
{
    record("resetVisualContext");
    resets.push_back(clearCache);
}

std::optional<std::string> FakeVisualContextCoordinator::visualContextExcerpt(const FocusedInputContext& /*context*/)
{
    record("visualContextExcerpt");
    return fieldExcerpt;
}

}  // namespace quillora::testing
