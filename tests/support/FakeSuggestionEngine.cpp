#include "support/FakeSuggestionEngine.h"

#include <utility>

#include "core/SuggestionClientError.h"

namespace quillora {

using foundation::Task;

// Touched on the main thread only, by the engine and its tasks.
struct FakeSuggestionEngine::State {
    std::vector<std::string> texts{"suggestion"};
    std::exception_ptr nextFailure;
    std::vector<SuggestionRequest> requests;
    int resets = 0;
};

namespace {

Task<SuggestionResult> passingOnOnlyClientErrors(Task<SuggestionResult> work)
{
    const foundation::CancellationRegistration forwarding =
        foundation::currentCancellationToken().onCancel([work] { work.cancel(); });
    try {
        co_return co_await work;
    } catch (const SuggestionClientError&) {
        throw;
    } catch (const foundation::CancellationError&) {
        throw SuggestionClientError::cancelled();
    } catch (const std::exception& error) {
        throw SuggestionClientError::generationFailed(error.what());
    } catch (...) {
        throw SuggestionClientError::generationFailed("The suggestion could not be generated.");
    }
}

}  // namespace

FakeSuggestionEngine::FakeSuggestionEngine() : state_(std::make_shared<State>()) {}

void FakeSuggestionEngine::producePartialTexts(std::vector<std::string> texts) { state_->texts = std::move(texts); }

void FakeSuggestionEngine::failNextWorkWith(std::exception_ptr error) { state_->nextFailure = std::move(error); }

std::vector<SuggestionRequest> FakeSuggestionEngine::requests() const { return state_->requests; }

int FakeSuggestionEngine::resetCount() const { return state_->resets; }

Task<SuggestionResult> FakeSuggestionEngine::generate(SuggestionRequest request)
{
    return passingOnOnlyClientErrors(produce(state_, std::move(request), nullptr));
}

Task<SuggestionResult> FakeSuggestionEngine::generate(SuggestionRequest request, PartialHandler onPartial)
{
    return passingOnOnlyClientErrors(produce(state_, std::move(request), std::move(onPartial)));
}

Task<void> FakeSuggestionEngine::resetCachedState() { return reset(state_); }

Task<SuggestionResult> FakeSuggestionEngine::unguardedWork(SuggestionRequest request, PartialHandler deliver)
{
    return produce(state_, std::move(request), std::move(deliver));
}

Task<SuggestionResult> FakeSuggestionEngine::produce(std::shared_ptr<State> state, SuggestionRequest request,
                                                     PartialHandler deliver)
{
    state->requests.push_back(request);
    const std::exception_ptr failure = std::exchange(state->nextFailure, nullptr);
    const std::vector<std::string> texts = state->texts;
    co_await foundation::sleepFor(0);
    if (failure) {
        std::rethrow_exception(failure);
    }
    std::string produced;
    for (const std::string& text : texts) {
        produced = text;
        if (deliver && !deliver(text)) {
            break;
        }
        co_await foundation::sleepFor(0);
    }
    co_return SuggestionResult{.generation = request.generation, .rawText = produced, .text = produced};
}

Task<void> FakeSuggestionEngine::reset(std::shared_ptr<State> state)
{
    ++state->resets;
    co_return;
}

}  // namespace quillora
