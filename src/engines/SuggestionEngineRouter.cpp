#include "engines/SuggestionEngineRouter.h"

#include <utility>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SuggestionClientError.h"
#include "foundation/CancellationForwarding.h"
#include "text/SharedTextPredicates.h"

namespace quillora {

using foundation::Task;

namespace {

Task<SuggestionResult> startEngine(const SuggestionEngineRouter::Engine& engine, SuggestionRequest request,
                                   const std::optional<SuggestionGenerating::PartialHandler>& onPartial)
{
    return onPartial ? engine->generate(std::move(request), *onPartial) : engine->generate(std::move(request));
}

// Awaits a hosted task that nobody else will await, so that its ending (usually a
// cancellation) is taken rather than reported as a lost error.
Task<void> discardOutcome(Task<SuggestionResult> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

void cancelAndDiscard(const Task<SuggestionResult>& task)
{
    task.cancel();
    discardOutcome(task);
}

std::string userFacingDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SuggestionClientError& clientError) {
        return clientError.message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "The suggestion could not be generated.";
    }
}

std::string fallbackFailureMessage(const std::string& foundationModelMessage, const std::exception_ptr& localError)
{
    return DiagnosticRedactor::redact(foundationModelMessage) +
           " Open Source fallback also failed: " + DiagnosticRedactor::redact(userFacingDescription(localError));
}

}  // namespace

std::shared_ptr<SuggestionEngineRouter> SuggestionEngineRouter::make(
    std::shared_ptr<SuggestionSettingsModel> suggestionSettings, Engines engines,
    CredentialAvailabilityProvider cloudCredentialAvailabilityProvider,
    CloudCredentialAvailabilityCache cloudCredentialAvailabilityCache)
{
    return std::shared_ptr<SuggestionEngineRouter>(new SuggestionEngineRouter(
        std::move(suggestionSettings), std::move(engines), std::move(cloudCredentialAvailabilityProvider),
        std::move(cloudCredentialAvailabilityCache)));
}

SuggestionEngineRouter::SuggestionEngineRouter(std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                                               Engines engines,
                                               CredentialAvailabilityProvider cloudCredentialAvailabilityProvider,
                                               CloudCredentialAvailabilityCache cloudCredentialAvailabilityCache)
    : suggestionSettings_(std::move(suggestionSettings)), engines_(std::move(engines)),
      cloudCredentialAvailabilityProvider_(std::move(cloudCredentialAvailabilityProvider)),
      cloudCredentialAvailabilityCache_(std::move(cloudCredentialAvailabilityCache))
{
}

Task<SuggestionResult> SuggestionEngineRouter::generate(SuggestionRequest request)
{
    return route(weak_from_this(), std::move(request), std::nullopt);
}

Task<SuggestionResult> SuggestionEngineRouter::generate(SuggestionRequest request, PartialHandler onPartial)
{
    return route(weak_from_this(), std::move(request), std::move(onPartial));
}

Task<SuggestionResult> SuggestionEngineRouter::route(std::weak_ptr<SuggestionEngineRouter> weak,
                                                     SuggestionRequest request, std::optional<PartialHandler> onPartial)
{
    foundation::assertMainThread();
    SuggestionEngineKind selected = SuggestionEngineKind::llamaOpenSource;
    Engines engines;
    if (const std::shared_ptr<SuggestionEngineRouter> router = weak.lock()) {
        // Read once: a change of the selection while the call runs does not re-route it.
        selected = router->suggestionSettings_->selectedEngine.value();
        engines = router->engines_;
    } else {
        throw SuggestionClientError::cancelled();
    }
    Engine target;
    switch (selected) {
    case SuggestionEngineKind::appleIntelligence: break;
    case SuggestionEngineKind::llamaOpenSource: target = engines.llama; break;
    case SuggestionEngineKind::hybridLocalCloud: {
        const Task<SuggestionResult> hybrid = generateHybrid(weak, std::move(request));
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(hybrid);
        co_return co_await hybrid;
    }
    case SuggestionEngineKind::openAICloud: target = engines.openAICloud; break;
    case SuggestionEngineKind::anthropicCloud: target = engines.anthropicCloud; break;
    case SuggestionEngineKind::grokCloud: target = engines.grokCloud; break;
    }
    if (target) {
        const Task<SuggestionResult> work = startEngine(target, std::move(request), onPartial);
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(work);
        co_return co_await work;
    }
    std::string unsupportedMessage;
    try {
        const Task<SuggestionResult> work = startEngine(engines.foundationModel, request, onPartial);
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(work);
        co_return co_await work;
    } catch (const SuggestionClientError& error) {
        if (error.kind() != SuggestionClientError::Kind::unsupportedLanguageOrLocale) {
            throw;
        }
        unsupportedMessage = error.message();
    }
    const Task<SuggestionResult> fallback =
        fallBackToLocalEngine(engines.llama, std::move(request), std::move(onPartial), std::move(unsupportedMessage));
    const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(fallback);
    co_return co_await fallback;
}

Task<SuggestionResult> SuggestionEngineRouter::fallBackToLocalEngine(Engine llama, SuggestionRequest request,
                                                                     std::optional<PartialHandler> onPartial,
                                                                     std::string foundationModelMessage)
{
    std::exception_ptr localError;
    try {
        const Task<SuggestionResult> work = startEngine(llama, std::move(request), onPartial);
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(work);
        co_return co_await work;
    } catch (const SuggestionClientError& error) {
        if (error.kind() == SuggestionClientError::Kind::cancelled) {
            throw SuggestionClientError::cancelled();
        }
        localError = std::current_exception();
    } catch (...) {
        localError = std::current_exception();
    }
    throw SuggestionClientError::unavailable(fallbackFailureMessage(foundationModelMessage, localError));
}

Task<SuggestionResult> SuggestionEngineRouter::generateHybrid(std::weak_ptr<SuggestionEngineRouter> weak,
                                                              SuggestionRequest request)
{
    std::optional<HybridCloudAttempt> attempt;
    Engine llama;
    {
        const std::shared_ptr<SuggestionEngineRouter> router = weak.lock();
        if (!router) {
            throw SuggestionClientError::cancelled();
        }
        // The hosted request starts first, so that both latencies overlap.
        attempt = router->startHybridCloudAttempt(request);
        llama = router->engines_.llama;
    }
    SuggestionResult localResult;
    try {
        const Task<SuggestionResult> work = llama->generate(request);
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(work);
        localResult = co_await work;
    } catch (...) {
        if (attempt) {
            cancelAndDiscard(attempt->task);
        }
        throw;
    }
    if (attempt) {
        const std::shared_ptr<SuggestionEngineRouter> router = weak.lock();
        if (router && attempt->attemptID == router->hybridAttemptSequence_) {
            // The refinement task owns the hosted task from now on.
            router->hybridCloudAttemptTask_.reset();
            router->hybridRefinementTask_ = deliverHybridRefinement(weak, *attempt, localResult, request);
        } else {
            cancelAndDiscard(attempt->task);
        }
    }
    co_return localResult;
}

std::optional<SuggestionEngineRouter::HybridCloudAttempt> SuggestionEngineRouter::startHybridCloudAttempt(
    const SuggestionRequest& request)
{
    cancelHybridTasks();
    ++hybridAttemptSequence_;
    const CloudSuggestionProvider provider = suggestionSettings_->selectedHybridCloudProvider.value();
    if (!isCloudCredentialAvailable(provider)) {
        return std::nullopt;
    }
    Engine engine;
    switch (provider) {
    case CloudSuggestionProvider::openAI: engine = engines_.openAICloud; break;
    case CloudSuggestionProvider::anthropic: engine = engines_.anthropicCloud; break;
    case CloudSuggestionProvider::grok: engine = engines_.grokCloud; break;
    }
    const foundation::WallTime startedAt = foundation::WallTime::now();
    // The engine's own task: its body is queued now, ahead of the local generation's.
    Task<SuggestionResult> task = engine->generate(request);
    hybridCloudAttemptTask_ = task;
    return HybridCloudAttempt{
        .provider = provider, .startedAt = startedAt, .task = std::move(task), .attemptID = hybridAttemptSequence_};
}

bool SuggestionEngineRouter::isCloudCredentialAvailable(CloudSuggestionProvider provider)
{
    return cloudCredentialAvailabilityCache_.answer(provider, foundation::WallTime::now(),
                                                    cloudCredentialAvailabilityProvider_);
}

Task<void> SuggestionEngineRouter::deliverHybridRefinement(std::weak_ptr<SuggestionEngineRouter> weak,
                                                           HybridCloudAttempt attempt, SuggestionResult localResult,
                                                           SuggestionRequest request)
{
    SuggestionResult hostedResult;
    try {
        // Cancelling the refinement task cancels the hosted request.
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(attempt.task);
        hostedResult = co_await attempt.task;
    } catch (...) {
        co_return;
    }
    if (foundation::isCurrentTaskCancelled()) {
        co_return;
    }
    RefinementHandler handler;
    {
        const std::shared_ptr<SuggestionEngineRouter> router = weak.lock();
        if (!router || router->hybridAttemptSequence_ != attempt.attemptID ||
            !hasAtMostElapsed(attempt.startedAt, foundation::WallTime::now(), hybridRefinementBudgetSeconds) ||
            !isPlausibleRefinement(localResult.text, hostedResult.text)) {
            co_return;
        }
        handler = router->onHybridRefinement;
    }
    if (!handler) {
        co_return;
    }
    HybridSuggestionRefinement refinement{
        .result = std::move(hostedResult),
        .focusedInputIdentity = {.processIdentifier = request.context.processIdentifier,
                                 .elementIdentifier = request.context.elementIdentifier,
                                 .focusChangeSequence = request.context.focusChangeSequence},
        .generation = request.generation,
        .localText = std::move(localResult.text),
        .startedAt = attempt.startedAt,
        .provider = attempt.provider,
    };
    co_await handler(std::move(refinement));
}

Task<void> SuggestionEngineRouter::resetCachedState() { return reset(weak_from_this(), engines_); }

Task<void> SuggestionEngineRouter::reset(std::weak_ptr<SuggestionEngineRouter> weak, Engines engines)
{
    foundation::assertMainThread();
    for (const Engine& engine :
         {engines.foundationModel, engines.llama, engines.openAICloud, engines.anthropicCloud, engines.grokCloud}) {
        co_await engine->resetCachedState();
    }
    const std::shared_ptr<SuggestionEngineRouter> router = weak.lock();
    if (!router) {
        co_return;
    }
    // A hybrid generation still waiting for its local result finds its attempt outdated, and a
    // pending refinement fails its check.
    ++router->hybridAttemptSequence_;
    router->cancelHybridTasks();
    // A key saved or deleted in the settings counts at the next hybrid request.
    router->cloudCredentialAvailabilityCache_.entries.clear();
}

void SuggestionEngineRouter::cancelHybridTasks()
{
    if (hybridCloudAttemptTask_) {
        cancelAndDiscard(*hybridCloudAttemptTask_);
        hybridCloudAttemptTask_.reset();
    }
    if (hybridRefinementTask_) {
        hybridRefinementTask_->cancel();
        hybridRefinementTask_.reset();
    }
}

Task<void> SuggestionEngineRouter::prefill(SuggestionRequest request)
{
    return runPrefill(weak_from_this(), std::move(request));
}

Task<void> SuggestionEngineRouter::runPrefill(std::weak_ptr<SuggestionEngineRouter> weak, SuggestionRequest request)
{
    foundation::assertMainThread();
    std::shared_ptr<SpeculativePromptPrefilling> prefilling;
    {
        const std::shared_ptr<SuggestionEngineRouter> router = weak.lock();
        if (!router) {
            co_return;
        }
        const SuggestionEngineKind selected = router->suggestionSettings_->selectedEngine.value();
        if (selected != SuggestionEngineKind::llamaOpenSource && selected != SuggestionEngineKind::hybridLocalCloud) {
            co_return;
        }
        prefilling = std::dynamic_pointer_cast<SpeculativePromptPrefilling>(router->engines_.llama);
    }
    if (prefilling) {
        co_await prefilling->prefill(std::move(request));
    }
}

Task<void> SuggestionEngineRouter::cancelPrefill() { return runCancelPrefill(engines_.llama); }

Task<void> SuggestionEngineRouter::runCancelPrefill(Engine llama)
{
    foundation::assertMainThread();
    if (const auto prefilling = std::dynamic_pointer_cast<SpeculativePromptPrefilling>(llama)) {
        co_await prefilling->cancelPrefill();
    }
}

}  // namespace quillora
