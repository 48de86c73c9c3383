// The generation task: the cycle of one piece of work, the request build, the engine call with
// its cancellation and failure, and the stage report through which every coordinator outcome is
// published.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "coordination/LatencyBudgetPolicy.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/SuggestionClientError.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "output/InlineAssistSuggestionProvider.h"
#include "prompting/CompletionCompatibilityPolicy.h"
#include "prompting/SuggestionEligibility.h"
#include "prompting/TrailingWordSplit.h"
#include "text/LanguageHelpers.h"

namespace quillora {

using foundation::Task;

namespace {

constexpr std::array<std::string_view, 10> acceptanceGateStages{
    "partialVisibleNotReady", "finalReadyAcceptable", "acceptHintVisible",
    "inputMonitoringMissing", "hostTabPassedThrough", "acceptKeySwallowedWhileGenerating",
    "activeSessionMissing",   "staleField",           "secureFieldBlocked",
    "tabConflictLikely",
};

// A field this short, with nothing after the caret and nothing selected, gets no clipboard
// text.
constexpr size_t shortFieldCharacterLimit = 96;
// How much of the text before the caret decides the language of the history samples.
constexpr size_t languageSampleCharacters = 400;
constexpr double languageMinimumConfidence = 0.5;

// The writing-history samples a prompt asks for.
constexpr int64_t historySampleCount = 4;
constexpr int64_t historyCharacterBudget = 1200;
constexpr int64_t historyLongestSameAppSamples = 1;

// The reason a snapshot without a field gives: its capability's, or "Supported".
std::string missingFieldReason(const FocusSnapshot& snapshot)
{
    return snapshot.capability.isSupported() ? "Supported" : snapshot.capability.reason();
}

}  // namespace

bool SuggestionCoordinator::isAcceptanceGateStage(std::string_view stage)
{
    return std::find(acceptanceGateStages.begin(), acceptanceGateStages.end(), stage) != acceptanceGateStages.end();
}

void SuggestionCoordinator::reportStage(std::string_view stage, std::string_view message)
{
    reportStage(stage, message, workController->latestWorkID, latestGenerationNumber.value(), {});
}

void SuggestionCoordinator::reportStage(std::string_view stage, std::string_view message, uint64_t workID,
                                        std::optional<uint64_t> generation, std::string_view promptPreview)
{
    if (isAcceptanceGateStage(stage)) {
        update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
            diagnostics.recordAcceptanceGateStage(std::string(stage), executor_.now());
        });
    }
    latestStageMessage.set(std::string(message));
    latestStage_ = std::string(stage);

    if (!foundation::ProcessInfo::current().hasArgument("-quillora-debug")) {
        return;
    }
    if (stage == "generating") {
        logger_.dumpBlock(SuggestionDebugLogger::DumpKind::promptInput, stage, workID, generation, promptPreview);
    } else if (stage == "failed") {
        logger_.log("[Suggestion error] stage=failed work=" + std::to_string(workID) +
                        " generation=" + (generation ? std::to_string(*generation) : std::string("n/a")) +
                        " message=" + DiagnosticRedactor::redact(message),
                    SuggestionDebugLogger::redColour);
    }
}

void SuggestionCoordinator::recordRoundedDuration(std::optional<int64_t> SuggestionPipelineDiagnostics::*field,
                                                  double elapsedMilliseconds)
{
    const std::optional<LatencyBudgetPolicy::Stage> stage = LatencyBudgetPolicy::stageOf(field);
    update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
        const int64_t rounded = std::max<int64_t>(std::llround(elapsedMilliseconds), 0);
        if (stage) {
            LatencyBudgetPolicy::recordDuration(diagnostics, *stage, rounded);
        } else {
            diagnostics.*field = rounded;
        }
        diagnostics.lastUpdatedAt = executor_.now();
    });
    // Every measured main-thread stage (not the zero of a stage that did not run), so that its
    // spread can be read from the debug output, not only its breaches.
    if (stage && elapsedMilliseconds > 0) {
        logLatency(LatencyBudgetPolicy::toRawValue(*stage), elapsedMilliseconds);
    }
}

void SuggestionCoordinator::logLatency(std::string_view stage, double milliseconds)
{
    if (!SuggestionDebugLogger::isDebugOutputEnabled()) {
        return;
    }
    char measured[32];
    std::snprintf(measured, sizeof measured, "%.2fms", milliseconds);
    logger_.log("[Latency] " + std::string(stage) + " " + measured);
}

void SuggestionCoordinator::noteGhostShown(uint64_t workID)
{
    if (keystrokeOfWork && keystrokeOfWork->first == workID) {
        logLatency("keyToGhost", (executor_.uptime() - keystrokeOfWork->second) * 1000.0);
        keystrokeOfWork.reset();
    }
}

SuggestionResult SuggestionCoordinator::inlineAssistResult(const InlineAssistSuggestion& suggestion,
                                                           const FocusedInputContext& context)
{
    SuggestionResult result;
    result.generation = context.generation;
    result.rawText = "[local " + std::string(toRawValue(suggestion.source)) + "] " + suggestion.text;
    result.text = suggestion.text;
    result.latency = 0;
    result.inlineAssistSource = suggestion.source;
    result.prefixReplacementCharacterCount = std::max<int64_t>(suggestion.prefixReplacementCharacterCount, 0);
    return result;
}

Task<void> SuggestionCoordinator::runDebouncedWork(uint64_t workID) { return runCycle(weak_from_this(), workID); }

Task<void> SuggestionCoordinator::runCycle(std::weak_ptr<SuggestionCoordinator> weakSelf, uint64_t workID)
{
    if (const auto self = weakSelf.lock(); !self || workID != self->workController->latestWorkID) {
        co_return;
    }
    co_await waitForCacheReset(weakSelf);
    std::shared_ptr<SuggestionCoordinator> self = weakSelf.lock();
    if (!self || workID != self->workController->latestWorkID) {
        co_return;
    }

    // Read the field afresh; the refresh may publish it, which runs the focus handling now.
    const foundation::WallTime refreshStart = self->executor_.now();
    self->focusModel_->refreshSnapshot();
    self->recordRoundedDuration(&SuggestionPipelineDiagnostics::focusRefreshMilliseconds,
                                (self->executor_.now() - refreshStart) * 1000.0);

    const FocusSnapshot snapshot = self->focusModel_->snapshot();
    if (const std::optional<std::string> reason = self->availabilityBlockReason(snapshot)) {
        self->enterDisabledState(*reason);
        co_return;
    }
    if (!snapshot.context) {
        self->enterDisabledState(missingFieldReason(snapshot));
        co_return;
    }
    const FocusedInputSnapshot& input = *snapshot.context;

    std::optional<SuggestionResult> instantResult;
    std::optional<FocusedInputContext> instantContext;
    if (!isEligibleForSuggestion(input.precedingText)) {
        if (qualifiesAfterTrailingTerminator(input.precedingText)) {
            // After a finished sentence only an instant result is offered.
            const FocusedInputContext context = self->interactionState.contextBuffer.update(input);
            std::optional<InlineAssistSuggestion> suggestion = self->personalizationProvider_->dictionaryMatch(context);
            if (!suggestion) {
                suggestion = inlineAssistSuggestion(context, self->settingsSnapshot, self->configuration);
            }
            if (suggestion) {
                instantResult = inlineAssistResult(*suggestion, context);
                instantContext = context;
            }
        }
        if (!instantResult) {
            self->clearActiveSession(false);
            self->hideOverlay("Overlay hidden because the field has no typed text yet.");
            self->state.set(SuggestionDebugState::idle());
            co_return;
        }
    }

    if (!instantResult) {
        const FocusedInputContext context = self->interactionState.contextBuffer.update(input);
        // A word with a digit in it (a code, a number being typed) gets no suggestion.
        if (const std::optional<TrailingWordSplit> split = splitTrailingWord(context);
            split && containsNumericCharacter(split->word)) {
            co_return;
        }
        if (const std::optional<InlineAssistSuggestion> match =
                self->personalizationProvider_->dictionaryMatch(context)) {
            instantResult = inlineAssistResult(*match, context);
            instantContext = context;
        } else {
            if (self->reuseRecentSuggestion(context, "cached-reuse-debounce", false)) {
                co_return;
            }
            std::string key = schedulingKey(context.precedingText, context.trailingText, context.bundleIdentifier);
            self->lastScheduledContextKey = key;
            self->lastScheduledCaretRect = context.caretRect;
            if (self->holdAnchorFor(context)) {
                co_return;
            }

            const foundation::WallTime buildStart = self->executor_.now();
            RequestInputs inputs = self->requestInputs(context);
            std::optional<SuggestionRequestBuildResult> builtNow = self->buildRequestNow(context, inputs);
            if (!builtNow) {
                // A side text not counted yet: counted on the runtime's thread meanwhile.
                const Task<SuggestionRequestBuildResult> building = self->buildRequest(context, std::move(inputs));
                self.reset();
                builtNow = co_await building;
                self = weakSelf.lock();
                if (!self) {
                    co_return;
                }
            }
            const SuggestionRequestBuildResult built = std::move(*builtNow);
            // No comparison of the work here: a cycle superseded during the build still
            // publishes what it built; the work controller refuses its engine call.
            self->recordRoundedDuration(&SuggestionPipelineDiagnostics::requestBuildMilliseconds,
                                        (self->executor_.now() - buildStart) * 1000.0);
            self->latestGenerationNumber.set(context.generation);
            self->latestPromptPreview.set(SuggestionDebugLogger::preview(built.promptPreview));
            self->latestRawModelOutput.set(std::nullopt);

            if (const std::optional<InlineAssistSuggestion> assist =
                    SuggestionRequestFactory::inlineAssistSuggestionAtRequestTime(built.request,
                                                                                  self->settingsSnapshot)) {
                self->recordRoundedDuration(&SuggestionPipelineDiagnostics::generationMilliseconds, 0);
                const Task<void> validating =
                    self->handleGenerationResult(inlineAssistResult(*assist, context), workID);
                self.reset();
                co_await validating;
                co_return;
            }
            if (const std::optional<std::string> issue = self->localModelIssueText()) {
                self->clearActiveSession(false);
                self->hideOverlay(*issue);
                self->state.set(SuggestionDebugState::failed(*issue));
                self->latestStageMessage.set("Waiting: " + *issue);
                self->reportStage("runtime-unavailable", *issue);
                co_return;
            }
            self->state.set(SuggestionDebugState::generating());
            self->reportStage("generating", "Requesting a completion for " + context.elementIdentifier + ".", workID,
                              context.generation, built.promptPreview);
            self->generationInFlight_ =
                GenerationInFlight{.workID = workID, .contextGeneration = context.generation, .key = std::move(key)};
            self->workController->startGeneration(workID, [weakSelf, request = built.request, workID, context] {
                return callEngine(weakSelf, request, workID, context);
            });
            co_return;
        }
    }

    // The instant way: a dictionary expansion, glossary continuation or assist, no request.
    self->latestGenerationNumber.set(instantContext->generation);
    self->latestPromptPreview.set(std::nullopt);
    self->latestRawModelOutput.set(std::nullopt);
    self->recordRoundedDuration(&SuggestionPipelineDiagnostics::requestBuildMilliseconds, 0);
    self->recordRoundedDuration(&SuggestionPipelineDiagnostics::generationMilliseconds, 0);
    const Task<void> validating = self->handleGenerationResult(*instantResult, workID);
    self.reset();
    co_await validating;
}

SuggestionCoordinator::RequestInputs SuggestionCoordinator::requestInputs(const FocusedInputContext& context)
{
    const bool isShortField = foundation::text::characterCount(context.precedingText) <= shortFieldCharacterLimit &&
                              context.trailingText.empty() && context.selection.length == 0;
    FrozenPromptSideContext::SideTexts side = frozenSideContextTexts(context, executor_.now());
    const CompletionCompatibilityPolicy policy = CompletionCompatibilityPolicy::resolve(context);
    if (isShortField) {
        side.clipboardContext.reset();
        if (policy.omitsEnvironmentContext) {
            side.visualContextSummary.reset();
        }
    }
    RequestInputs inputs{
        .clipboardText = std::move(side.clipboardContext),
        .screenText = std::move(side.visualContextSummary),
        .personalization = personalizationProvider_->makePersonalizationPromptContext(context),
    };
    if (writingHistoryProvider_ && writingHistoryProvider_->isEnabled()) {
        std::optional<std::string> language = dominantLanguageCode(
            foundation::text::suffix(context.precedingText, languageSampleCharacters), languageMinimumConfidence);
        if (language) {
            language = foundation::text::lowercased(*language);
        }
        inputs.previousUserInputs = writingHistoryProvider_->recentSamples(WritingHistoryQuery{
            .bundleIdentifier = context.bundleIdentifier,
            .maxSamples = historySampleCount,
            .maxCharacters = historyCharacterBudget,
            .longestSameAppSamples = historyLongestSameAppSamples,
            .preferredLanguageCode = std::move(language),
        });
    }
    return inputs;
}

bool SuggestionCoordinator::countsTokensExactly() const
{
    return usesLocalModel(settingsSnapshot.selectedEngine) && runtimeModelAvailabilityProvider_ != nullptr;
}

namespace {

// Counts on the runtime's counting thread and keeps what it answers for the next request.
Task<std::optional<int64_t>> countedAndKept(std::shared_ptr<RuntimeModelAvailabilityProviding> provider,
                                            std::shared_ptr<ExactTokenCounts> counts, std::string text)
{
    const std::optional<std::string> model = provider->selectedModelFilename();
    const std::optional<int64_t> count = co_await provider->tokenCount(text);
    if (count) {
        counts->remember(std::move(text), model, *count);
    }
    co_return count;
}

}  // namespace

Task<SuggestionRequestBuildResult> SuggestionCoordinator::buildRequest(const FocusedInputContext& context,
                                                                       RequestInputs inputs)
{
    SuggestionRequestFactory::TokenCounter tokenCounter;
    if (countsTokensExactly()) {
        tokenCounter = [provider = runtimeModelAvailabilityProvider_, counts = exactTokenCounts_](std::string text) {
            return countedAndKept(provider, counts, std::move(text));
        };
    }
    return SuggestionRequestFactory::buildRequest(
        context, settingsSnapshot, configuration, std::move(inputs.clipboardText), std::move(inputs.personalization),
        std::move(inputs.screenText), std::move(inputs.previousUserInputs), std::move(tokenCounter));
}

std::optional<SuggestionRequestBuildResult> SuggestionCoordinator::buildRequestNow(const FocusedInputContext& context,
                                                                                   const RequestInputs& inputs)
{
    SuggestionRequestFactory::KnownTokenCount knownTokenCount;
    if (countsTokensExactly()) {
        knownTokenCount = [this](std::string_view text) {
            return exactTokenCounts_->known(text, runtimeModelAvailabilityProvider_->selectedModelFilename());
        };
    }
    return SuggestionRequestFactory::buildRequestNow(context, settingsSnapshot, configuration, inputs.clipboardText,
                                                     inputs.personalization, inputs.screenText,
                                                     inputs.previousUserInputs, knownTokenCount);
}

Task<void> SuggestionCoordinator::generateSuggestion(SuggestionRequest request, uint64_t workID,
                                                     FocusedInputContext context)
{
    return callEngine(weak_from_this(), std::move(request), workID, std::move(context));
}

Task<void> SuggestionCoordinator::callEngine(std::weak_ptr<SuggestionCoordinator> weakSelf, SuggestionRequest request,
                                             uint64_t workID, FocusedInputContext context)
{
    std::shared_ptr<SuggestionCoordinator> self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    // However the call ends, a later schedule for the same field starts a new one.
    struct EndOfCall {
        std::weak_ptr<SuggestionCoordinator> coordinator;
        uint64_t workID;
        ~EndOfCall()
        {
            if (const auto self = coordinator.lock();
                self && self->generationInFlight_ && self->generationInFlight_->workID == workID) {
                self->generationInFlight_.reset();
            }
        }
    } const endOfCall{weakSelf, workID};
    // The partial callback's throttle time, shared with it for this engine call only.
    auto lastPresentedPartialAt = std::make_shared<std::optional<foundation::WallTime>>();
    const foundation::WallTime start = self->executor_.now();
    self->engineCallStartedAt_ = start;
    SuggestionGenerating::PartialHandler onPartial = [weakSelf, workID, lastPresentedPartialAt,
                                                      context](const std::string& partialText) {
        return handleStreamingPartial(weakSelf, partialText, workID, *lastPresentedPartialAt, context);
    };
    const Task<SuggestionResult> generating = self->suggestionEngine_->generate(std::move(request), onPartial);
    self.reset();

    std::optional<SuggestionResult> result;
    bool cancelled = false;
    std::optional<std::string> failure;
    {
        // A cancelled engine call cancels the engine's own work.
        const foundation::CancellationRegistration forwarding =
            foundation::currentCancellationToken().onCancel([generating] { generating.cancel(); });
        try {
            result = co_await generating;
        } catch (const SuggestionClientError& error) {
            if (error.kind() == SuggestionClientError::Kind::cancelled) {
                cancelled = true;
            } else {
                failure = error.message();
            }
        } catch (const foundation::CancellationError&) {
            cancelled = true;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }

    self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    // Keys typed while the engine ran come first: one that outdates this result drops it here.
    self->eventTaps_.deliverPendingEvents();
    const bool current = workID == self->workController->latestWorkID;
    if (result) {
        // The engine's time counts even when the result is dropped.
        self->recordRoundedDuration(&SuggestionPipelineDiagnostics::generationMilliseconds,
                                    (self->executor_.now() - start) * 1000.0);
        self->logLatency("engine", (self->executor_.now() - start) * 1000.0);
        if (foundation::isCurrentTaskCancelled() || !current) {
            co_return;
        }
        const Task<void> validating = self->handleGenerationResult(std::move(*result), workID);
        self.reset();
        co_await validating;
    } else if (cancelled) {
        if (current) {
            self->handleGenerationCancelled();
        }
    } else if (failure && current) {
        self->handleGenerationFailure(*failure, workID);
    }
}

std::optional<std::string> SuggestionCoordinator::localModelIssueText() const
{
    const SuggestionEngineKind engine = settingsSnapshot.selectedEngine;
    if (!usesLocalModel(engine) || !runtimeModelAvailabilityProvider_) {
        return std::nullopt;
    }
    const RuntimeBootstrapState runtimeState = runtimeModelAvailabilityProvider_->state();
    if (runtimeState.kind() == RuntimeBootstrapState::Kind::failed) {
        return "Local model issue: " + runtimeState.message();
    }
    if (runtimeModelAvailabilityProvider_->availableModels().empty()) {
        return "Download a local model before Quillora can generate " + std::string(displayName(engine)) +
               " suggestions.";
    }
    return std::nullopt;
}

void SuggestionCoordinator::handleGenerationCancelled()
{
    if (state.value().kind() != SuggestionDebugState::Kind::generating) {
        return;
    }
    if (overlayState.value().isVisible()) {
        const std::optional<int64_t> latency = latestLatencyMilliseconds.value();
        state.set(SuggestionDebugState::ready(latestSuggestionPreview.value().value_or(""),
                                              latency ? static_cast<double>(*latency) / 1000.0 : 0.0));
        latestStageMessage.set("Generation cancelled; keeping the current ghost suggestion.");
    } else {
        state.set(SuggestionDebugState::idle());
        latestStageMessage.set("Idle: generation cancelled before validation.");
    }
}

void SuggestionCoordinator::handleGenerationFailure(const std::string& message, uint64_t workID)
{
    if (workID != workController->latestWorkID) {
        return;
    }
    const std::string redacted = DiagnosticRedactor::redact(message);
    clearActiveSession(false);
    hideOverlay("Overlay hidden because generation failed.");
    state.set(SuggestionDebugState::failed(redacted));
    reportStage("failed", redacted, workID, latestGenerationNumber.value(), {});
}

}  // namespace quillora
