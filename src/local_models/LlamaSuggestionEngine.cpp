#include "local_models/LlamaSuggestionEngine.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SuggestionClientError.h"
#include "foundation/Text.h"
#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeCoreOperating.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/RuntimeDebugLog.h"
#include "output/LocalGenerationPolicy.h"
#include "output/LocalGenerationText.h"
#include "output/ModelOutputSanitizer.h"
#include "output/SuggestionSuppressionEvaluation.h"
#include "output/SystemWordRecognizer.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Task;

namespace {

// The code and AI-prompt modes, whose words are names and commands rather than prose.
bool skipsLeadingWordCheck(SuggestionContextMode mode)
{
    return isCodeLikeContextMode(mode) || mode == SuggestionContextMode::aiPrompt;
}

// What a failed generation throws, and whether the tracker and the prompt cache go with it.
struct MappedFailure {
    SuggestionClientError error;
    bool forgetsPromptCache = true;
};

MappedFailure mapFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const foundation::CancellationError&) {
        return {SuggestionClientError::cancelled(), false};
    } catch (const LlamaRuntimeError& runtimeError) {
        if (runtimeError.kind() == LlamaRuntimeError::Kind::cancelled) {
            return {SuggestionClientError::cancelled(), false};
        }
        return {SuggestionClientError::unavailable(DiagnosticRedactor::redact(runtimeError.message()))};
    } catch (const SuggestionClientError& clientError) {
        return {clientError};
    } catch (...) {
        return {SuggestionClientError::generationFailed(DiagnosticRedactor::redact(describeError(failure)))};
    }
}

}  // namespace

LlamaSuggestionEngine::LlamaSuggestionEngine(std::shared_ptr<LlamaRuntimeManaging> runtimeManager)
    : state_(std::make_shared<State>(State{.runtimeManager = std::move(runtimeManager)}))
{
}

LlamaSuggestionEngine::~LlamaSuggestionEngine() = default;

const LlamaPromptCacheHintTracker& LlamaSuggestionEngine::promptCacheHintTracker() const
{
    return state_->promptCacheHintTracker;
}

// --- Preparing a generation ---------------------------------------------------------------

LlamaSuggestionEngine::PreparedGeneration LlamaSuggestionEngine::prepareGeneration(State& state,
                                                                                   const SuggestionRequest& request,
                                                                                   bool isPrefill)
{
    const LlamaPromptCacheHint hint = state.promptCacheHintTracker.hint(request);
    const LocalGenerationPolicy policy = localGenerationPolicy(request);
    writeRuntimeDebugLine((isPrefill ? "[Llama cache] prefill: " : "[Llama cache] ") + hint.description());
    return {.reusablePromptBytes = hint.reusablePromptBytes, .options = localGenerationParameters(request, policy)};
}

// --- Plain generation ---------------------------------------------------------------------

Task<SuggestionResult> LlamaSuggestionEngine::generate(SuggestionRequest request)
{
    return runGenerate(state_, std::move(request));
}

Task<SuggestionResult> LlamaSuggestionEngine::runGenerate(std::shared_ptr<State> state, SuggestionRequest request)
{
    const foundation::WallTime start = foundation::WallTime::now();
    const PreparedGeneration prepared = prepareGeneration(*state, request, false);
    std::string rawText;
    std::exception_ptr failure;
    try {
        rawText = co_await withCallerCancellation(
            state->runtimeManager->generate(request.prompt, prepared.reusablePromptBytes, prepared.options, nullptr));
        // A result that arrives for a superseded task is not returned (its prompt is recorded).
        foundation::checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await failGeneration(state, failure, request);
    }
    state->promptCacheHintTracker.recordSuccess(request);
    co_return co_await finishFinalText(state, std::move(request), std::move(rawText), start, true);
}

// --- Streaming generation -----------------------------------------------------------------

Task<SuggestionResult> LlamaSuggestionEngine::generate(SuggestionRequest request, PartialHandler onPartial)
{
    return runStreaming(state_, std::move(request), std::move(onPartial));
}

Task<SuggestionResult> LlamaSuggestionEngine::runStreaming(std::shared_ptr<State> state, SuggestionRequest request,
                                                           PartialHandler onPartial)
{
    const auto control = std::make_shared<LlamaStreamingControl>();
    const auto stream = std::make_shared<PartialTextStream>();
    const Task<void> consumer = deliverPartialTexts(stream, control, request, std::move(onPartial));
    // A cancelled call delivers nothing more, whenever the runtime notices.
    const foundation::CancellationRegistration forwarding =
        foundation::currentCancellationToken().onCancel([consumer] { consumer.cancel(); });

    const foundation::WallTime start = foundation::WallTime::now();
    const PreparedGeneration prepared = prepareGeneration(*state, request, false);
    // Runs on the runtime's executor: hands the text on unless the consumer asked to stop or
    // has gone. It never waits for the main thread.
    LlamaRuntimeManaging::PartialTextCallback producer = [control, stream](const std::string& partialText) {
        return !control->stopRequested() && stream->yield(partialText);
    };
    std::string rawText;
    std::exception_ptr failure;
    try {
        rawText = co_await withCallerCancellation(state->runtimeManager->generate(
            request.prompt, prepared.reusablePromptBytes, prepared.options, std::move(producer)));
    } catch (...) {
        failure = std::current_exception();
    }
    stream->finish();
    if (failure) {
        consumer.cancel();
    }
    // The consumer has ended before the call returns or throws, so no partial text is handed
    // over afterwards.
    try {
        co_await consumer;
        if (!failure) {
            foundation::checkCancellation();
        }
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        co_await failGeneration(state, failure, request);
    }
    state->promptCacheHintTracker.recordSuccess(request);
    co_return co_await finishFinalText(state, std::move(request), std::move(rawText), start, false);
}

Task<void> LlamaSuggestionEngine::deliverPartialTexts(std::shared_ptr<PartialTextStream> stream,
                                                      std::shared_ptr<LlamaStreamingControl> control,
                                                      SuggestionRequest request, PartialHandler onPartial)
{
    const std::vector<std::string> echoTexts{request.prompt};
    try {
        while (std::optional<std::string> partialText = co_await stream->next()) {
            const std::string cleaned = sanitizedCompletion(*partialText, request, echoTexts).text;
            if (cleaned.empty()) {
                continue;
            }
            const LeadingWordCheck check = checkLeadingWord(request, cleaned, false);
            switch (check.kind) {
            case LeadingWordCheck::Kind::incomplete: continue;
            case LeadingWordCheck::Kind::passed:
                if (!onPartial(cleaned)) {
                    control->requestStop();
                    co_return;
                }
                break;
            case LeadingWordCheck::Kind::misspelled:
                // Shown once, but the runtime stops at its next partial text.
                control->requestStop();
                if (!onPartial(cleaned)) {
                    co_return;
                }
                break;
            }
        }
    } catch (const foundation::CancellationError&) {
        control->requestStop();
    }
}

// --- Finishing a final text ---------------------------------------------------------------

Task<SuggestionResult> LlamaSuggestionEngine::finishFinalText(std::shared_ptr<State> state, SuggestionRequest request,
                                                              std::string rawText, foundation::WallTime start,
                                                              bool checksLeadingWord)
{
    SanitizedCompletion cleaned = sanitizedCompletion(rawText, request, {});
    std::string candidate = std::move(cleaned.text);
    std::optional<SuggestionSuppressionReason> reason = cleaned.reason;
    if (!reason && !candidate.empty()) {
        if (const std::optional<SuggestionSuppressionReason> suppressed =
                suppressionReason(candidate, request, nullptr)) {
            candidate.clear();
            reason = suppressed;
        }
    }
    if (checksLeadingWord && checkLeadingWord(request, candidate, true).kind == LeadingWordCheck::Kind::misspelled) {
        candidate.clear();
        reason = SuggestionSuppressionReason::leadingWordMisspelling;
    }
    std::vector<SuggestionPromotionBranch> branches = co_await takeLastPromotionBranches(state);
    const bool isMidLine = !text::trim(request.context.trailingText).empty();
    ConfidenceOutcome judged = applyConfidenceFloor(std::move(candidate), reason, branches, isMidLine,
                                                    isMidLine ? localMidLineConfidenceFloor : localConfidenceFloor);
    co_return SuggestionResult{
        .generation = request.generation,
        .rawText = std::move(rawText),
        .text = std::move(judged.text),
        .suppressionReason = judged.reason,
        .latency = foundation::WallTime::now() - start,
        .inlineAssistSource = std::nullopt,
        .prefixReplacementCharacterCount = 0,
        .promotionBranches = std::move(branches),
    };
}

LeadingWordCheck LlamaSuggestionEngine::checkLeadingWord(const SuggestionRequest& request, std::string_view candidate,
                                                         bool allowsUnterminatedWord)
{
    if (candidate.empty() || text::characterCount(candidate) < 2 || skipsLeadingWordCheck(request.contextMode)) {
        return LeadingWordCheck::passed();
    }
    const std::optional<FirstLetterRun> run = firstLetterRun(candidate);
    if (!run) {
        return LeadingWordCheck::passed();
    }
    if (!allowsUnterminatedWord && !run->followed) {
        return LeadingWordCheck::incomplete();
    }
    const size_t length = text::characterCount(run->word);
    if (length >= 3 && length <= 24 && SystemWordRecognizer().hasGuesses(run->word, request.detectedLanguageCode)) {
        return LeadingWordCheck::misspelled(run->word);
    }
    return LeadingWordCheck::passed();
}

Task<std::vector<SuggestionPromotionBranch>> LlamaSuggestionEngine::takeLastPromotionBranches(
    std::shared_ptr<State> state)
{
    std::vector<LlamaRuntimeManaging::BranchSummary> summaries;
    try {
        summaries = co_await state->runtimeManager->takeConstrainedBranchSummaries();
    } catch (...) {
        // The branches only rank alternatives; a generation that succeeded stands without them.
    }
    std::vector<SuggestionPromotionBranch> branches;
    branches.reserve(summaries.size());
    for (LlamaRuntimeManaging::BranchSummary& summary : summaries) {
        branches.push_back({
            .displayText = std::move(summary.displayText),
            .logProbability = summary.logProbability,
            .sourceRank = summary.sourceRank,
            .tokenCount = summary.tokenCount,
        });
    }
    co_return branches;
}

LlamaSuggestionEngine::ConfidenceOutcome LlamaSuggestionEngine::applyConfidenceFloor(
    std::string candidate, std::optional<SuggestionSuppressionReason> reason,
    const std::vector<SuggestionPromotionBranch>& branches, bool isMidLine, double floor)
{
    const SuggestionSuppressionReason candidateReason = isMidLine ? SuggestionSuppressionReason::lowConfidenceMidLine
                                                                  : SuggestionSuppressionReason::lowConfidence;
    if (reason || candidate.empty()) {
        return {std::move(candidate), reason};
    }
    const SuggestionPromotionBranch* chosen = nullptr;
    for (const SuggestionPromotionBranch& branch : branches) {
        if (branch.displayText == candidate) {
            chosen = &branch;
            break;
        }
    }
    if (chosen == nullptr) {
        for (const SuggestionPromotionBranch& branch : branches) {
            if (chosen == nullptr || branch.sourceRank < chosen->sourceRank) {
                chosen = &branch;
            }
        }
    }
    if (chosen == nullptr || chosen->tokenCount < 1 || std::isnan(floor) ||
        floor == -std::numeric_limits<double>::infinity()) {
        return {std::move(candidate), std::nullopt};
    }
    const double mean = chosen->logProbability / static_cast<double>(chosen->tokenCount);
    if (std::isfinite(mean) && mean < floor) {
        return {std::string(), candidateReason};
    }
    return {std::move(candidate), std::nullopt};
}

// --- Prefill, reset -----------------------------------------------------------------------

Task<void> LlamaSuggestionEngine::prefill(SuggestionRequest request) { return runPrefill(state_, std::move(request)); }

Task<void> LlamaSuggestionEngine::runPrefill(std::shared_ptr<State> state, SuggestionRequest request)
{
    const PreparedGeneration prepared = prepareGeneration(*state, request, true);
    bool succeeded = false;
    try {
        succeeded = co_await withCallerCancellation(
            state->runtimeManager->prefill(request.prompt, prepared.reusablePromptBytes, prepared.options));
    } catch (...) {
        // A prefill never fails its caller; it only did not warm the cache.
    }
    if (succeeded) {
        state->promptCacheHintTracker.recordSuccess(request);
    }
}

Task<void> LlamaSuggestionEngine::cancelPrefill() { return runCancelPrefill(state_); }

Task<void> LlamaSuggestionEngine::runCancelPrefill(std::shared_ptr<State> state)
{
    try {
        co_await state->runtimeManager->cancelSpeculativePrefill();
    } catch (...) {
        // Nothing to cancel is no failure.
    }
}

Task<void> LlamaSuggestionEngine::resetCachedState() { return runReset(state_); }

Task<void> LlamaSuggestionEngine::runReset(std::shared_ptr<State> state)
{
    state->promptCacheHintTracker.reset();
    try {
        co_await state->runtimeManager->discardPromptCache();
    } catch (...) {
        // A cache that cannot be freed now is gone with the next load; the reset never fails.
    }
}

// --- Failures -------------------------------------------------------------------------------

Task<void> LlamaSuggestionEngine::failGeneration(std::shared_ptr<State> state, std::exception_ptr failure,
                                                 SuggestionRequest attempted)
{
    MappedFailure mapped = mapFailure(failure);
    if (!mapped.forgetsPromptCache) {
        state->promptCacheHintTracker.recordSuccess(attempted);
    } else {
        state->promptCacheHintTracker.reset();
        try {
            co_await state->runtimeManager->discardPromptCache();
        } catch (...) {
            // The generation's own error is the one to report.
        }
    }
    throw mapped.error;
}

}  // namespace quillora
