#include "engines/FoundationModelSuggestionEngine.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "engines/SystemFoundationModelAvailabilityProvider.h"
#include "foundation/CancellationForwarding.h"
#include "output/ModelOutputSanitizer.h"
#include "prompting/InstructionPrompts.h"

namespace quillora {

using foundation::Task;
using platform::OnDeviceGenerationError;
using platform::OnDeviceGenerationOptions;

namespace {

void throwWhenCancelled()
{
    if (foundation::isCurrentTaskCancelled()) {
        throw SuggestionClientError::cancelled();
    }
}

}  // namespace

struct FoundationModelSuggestionEngine::Prepared {
    foundation::WallTime start;
    std::string userPrompt;
    std::shared_ptr<platform::OnDeviceLanguageModelSession> session;
    OnDeviceGenerationOptions options;

    SuggestionResult result(const SuggestionRequest& request, std::string rawText) const
    {
        const SanitizedCompletion cleaned = sanitizedCompletion(rawText, request, {userPrompt});
        return SuggestionResult{
            .generation = request.generation,
            .rawText = std::move(rawText),
            .text = cleaned.text,
            .suppressionReason = cleaned.reason,
            .latency = foundation::WallTime::now().timeIntervalSince(start),
        };
    }
};

FoundationModelSuggestionEngine::FoundationModelSuggestionEngine(
    std::shared_ptr<FoundationModelAvailabilityService> availabilityService)
    : availabilityService_(std::move(availabilityService))
{
}

Task<SuggestionResult> FoundationModelSuggestionEngine::generate(SuggestionRequest request)
{
    return mappingErrors(respond(availabilityService_, std::move(request)));
}

Task<SuggestionResult> FoundationModelSuggestionEngine::generate(SuggestionRequest request, PartialHandler onPartial)
{
    return mappingErrors(stream(availabilityService_, std::move(request), std::move(onPartial)));
}

OnDeviceGenerationOptions FoundationModelSuggestionEngine::generationOptions(const SuggestionRequest& request)
{
    const bool greedy = request.temperature <= 0.15;
    return OnDeviceGenerationOptions{
        .sampling = greedy ? OnDeviceGenerationOptions::Sampling::greedy : OnDeviceGenerationOptions::Sampling::topK,
        .topK = greedy ? 1 : std::max<int64_t>(request.topK, 1),
        .temperature = request.temperature,
        .maximumResponseTokens = std::max<int64_t>(request.maxPredictionTokens, 1),
    };
}

SuggestionClientError FoundationModelSuggestionEngine::message(const OnDeviceGenerationError& error)
{
    using Kind = OnDeviceGenerationError::Kind;
    switch (error.kind()) {
    case Kind::exceededContextWindowSize:
        return SuggestionClientError::generationFailed(
            "The on-device system model rejected the prompt because it was too large.");
    case Kind::assetsUnavailable:
        return SuggestionClientError::unavailable("The system model's assets are unavailable right now.");
    case Kind::guardrailViolation:
        return SuggestionClientError::generationFailed(
            "The system model rejected this request because of model guardrails.");
    case Kind::unsupportedGuide:
        return SuggestionClientError::generationFailed(
            "The system model rejected a guided-generation request Quillora sent.");
    case Kind::unsupportedLanguageOrLocale:
        return SuggestionClientError::unsupportedLanguageOrLocale(
            "The system model does not support the current language or locale for this request.");
    case Kind::decodingFailure:
        return SuggestionClientError::generationFailed(
            "The system model returned a response Quillora could not decode.");
    case Kind::rateLimited:
        return SuggestionClientError::generationFailed("The system model is temporarily rate limited.");
    case Kind::concurrentRequests:
        return SuggestionClientError::generationFailed(
            "The system model rejected a concurrent request for this session.");
    case Kind::refusal:
        return SuggestionClientError::generationFailed("The system model refused to answer this prompt.");
    case Kind::other: break;
    }
    return SuggestionClientError::generationFailed(DiagnosticRedactor::redact(error.description()));
}

SuggestionClientError FoundationModelSuggestionEngine::clientError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const foundation::CancellationError&) {
        return SuggestionClientError::cancelled();
    } catch (const platform::OnDeviceCancellationError&) {
        return SuggestionClientError::cancelled();
    } catch (const OnDeviceGenerationError& generationError) {
        return message(generationError);
    } catch (const SuggestionClientError& clientError) {
        return clientError;
    } catch (const std::exception& other) {
        return SuggestionClientError::generationFailed(DiagnosticRedactor::redact(other.what()));
    } catch (...) {
        return SuggestionClientError::generationFailed("The on-device system model failed.");
    }
}

Task<SuggestionResult> FoundationModelSuggestionEngine::mappingErrors(Task<SuggestionResult> work)
{
    std::exception_ptr failure;
    try {
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(work);
        co_return co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    // The calling task's cancellation comes first, whatever the model made of it.
    if (foundation::isCurrentTaskCancelled()) {
        throw SuggestionClientError::cancelled();
    }
    throw clientError(failure);
}

FoundationModelSuggestionEngine::Prepared FoundationModelSuggestionEngine::prepare(
    const std::shared_ptr<FoundationModelAvailabilityService>& availabilityService, const SuggestionRequest& request)
{
    foundation::assertMainThread();
    // Every generation republishes the availability it finds.
    const FoundationModelAvailabilityState state = availabilityService->provider()->refreshedState();
    availabilityService->state.set(state);
    if (!state.isAvailable) {
        throw SuggestionClientError::unavailable(state.message());
    }
    Prepared prepared{.start = foundation::WallTime::now(), .userPrompt = instructionUserPrompt(request)};
    const std::string instructions = instructionSystemPrompt(request);
    const auto system =
        std::dynamic_pointer_cast<SystemFoundationModelAvailabilityProvider>(availabilityService->provider());
    if (!system) {
        throw SuggestionClientError::unavailable(
            "The system model reported available, but Quillora could not access the system language model.");
    }
    prepared.session = system->model()->makeSession({}, instructions);
    prepared.options = generationOptions(request);
    return prepared;
}

Task<SuggestionResult> FoundationModelSuggestionEngine::respond(
    std::shared_ptr<FoundationModelAvailabilityService> service, SuggestionRequest request)
{
    const Prepared prepared = prepare(service, request);
    const Task<std::string> responding = prepared.session->respond(prepared.userPrompt, prepared.options);
    const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(responding);
    std::string text = co_await responding;
    throwWhenCancelled();
    co_return prepared.result(request, std::move(text));
}

Task<SuggestionResult> FoundationModelSuggestionEngine::stream(
    std::shared_ptr<FoundationModelAvailabilityService> service, SuggestionRequest request, PartialHandler onPartial)
{
    const Prepared prepared = prepare(service, request);
    const std::shared_ptr<platform::OnDeviceResponseStream> response =
        prepared.session->streamResponse(prepared.userPrompt, prepared.options);
    std::string latestRawText;
    for (;;) {
        const Task<std::optional<std::string>> reading = response->next();
        const foundation::CancellationRegistration forwarding = foundation::forwardingCancellation(reading);
        std::optional<std::string> snapshot = co_await reading;
        if (!snapshot) {
            break;
        }
        throwWhenCancelled();
        if (snapshot->empty()) {
            continue;
        }
        const SanitizedCompletion cleaned = sanitizedCompletion(*snapshot, request, {prepared.userPrompt});
        const bool goesOn = cleaned.text.empty() || onPartial(cleaned.text);
        latestRawText = std::move(*snapshot);
        if (!goesOn) {
            break;
        }
    }
    throwWhenCancelled();
    co_return prepared.result(request, std::move(latestRawText));
}

}  // namespace quillora
