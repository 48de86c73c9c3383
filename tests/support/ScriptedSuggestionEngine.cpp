#include "support/ScriptedSuggestionEngine.h"

#include <algorithm>
#include <functional>

#include "core/SuggestionClientError.h"
#include "foundation/CancellationToken.h"
#include "support/HeldUntilCancelled.h"

namespace quillora::testing {

struct ScriptedSuggestionEngine::State {
    std::shared_ptr<CallJournal> journal;
    std::string name;
    std::deque<Response> script;
    std::vector<SuggestionRequest> requests;
    int resets = 0;
    double resetDuration = 0;
    // Held generations wait for this gate, a long sleep that release() cuts short.
    std::optional<foundation::Task<void>> holdGate;

    void record(const std::string& call) const
    {
        if (journal) {
            journal->record(name + "." + call);
        }
    }
};

namespace {

foundation::Task<void> done() { co_return; }

foundation::Task<void> journalAfter(double seconds, std::function<void()> record)
{
    co_await foundation::sleepFor(seconds);
    record();
}

}  // namespace

ScriptedSuggestionEngine::Response ScriptedSuggestionEngine::answer(SuggestionResult result, double delay,
                                                                    std::vector<Partial> partials)
{
    return Response{
        .kind = Response::Kind::result, .result = std::move(result), .delay = delay, .partials = std::move(partials)};
}

ScriptedSuggestionEngine::Response ScriptedSuggestionEngine::answerText(std::string text, double delay)
{
    SuggestionResult result;
    result.rawText = text;
    result.text = std::move(text);
    result.latency = 0.04;
    return answer(std::move(result), delay);
}

ScriptedSuggestionEngine::Response ScriptedSuggestionEngine::cancelled()
{
    return Response{.kind = Response::Kind::cancelled};
}

ScriptedSuggestionEngine::Response ScriptedSuggestionEngine::failure(std::string message, double delay)
{
    return Response{.kind = Response::Kind::failure, .delay = delay, .failureMessage = std::move(message)};
}

ScriptedSuggestionEngine::Response ScriptedSuggestionEngine::throwing(SuggestionClientError error, double delay)
{
    return Response{.kind = Response::Kind::failure, .delay = delay, .error = std::move(error)};
}

ScriptedSuggestionEngine::Response ScriptedSuggestionEngine::held(SuggestionResult result)
{
    return Response{.kind = Response::Kind::held, .result = std::move(result)};
}

ScriptedSuggestionEngine::ScriptedSuggestionEngine(std::shared_ptr<CallJournal> journal, std::string name)
    : state_(std::make_shared<State>())
{
    state_->journal = std::move(journal);
    state_->name = std::move(name);
}

void ScriptedSuggestionEngine::script(Response response) { state_->script.push_back(std::move(response)); }

void ScriptedSuggestionEngine::setResetDuration(double seconds) { state_->resetDuration = seconds; }

void ScriptedSuggestionEngine::release()
{
    if (state_->holdGate) {
        state_->holdGate->cancel();
        state_->holdGate.reset();
    }
}

const std::vector<SuggestionRequest>& ScriptedSuggestionEngine::requests() const { return state_->requests; }

int ScriptedSuggestionEngine::resetCount() const { return state_->resets; }

foundation::Task<SuggestionResult> ScriptedSuggestionEngine::generate(SuggestionRequest request)
{
    return generate(std::move(request), [](const std::string&) { return true; });
}

foundation::Task<SuggestionResult> ScriptedSuggestionEngine::generate(SuggestionRequest request,
                                                                      PartialHandler onPartial)
{
    state_->record("generate");
    state_->requests.push_back(request);
    Response response = failure("No scripted response.");
    if (!state_->script.empty()) {
        response = std::move(state_->script.front());
        state_->script.pop_front();
    }
    response.result.generation = response.generation.value_or(request.generation);
    if (response.kind == Response::Kind::held && !state_->holdGate) {
        state_->holdGate = heldUntilCancelled();
    }
    return respond(state_, std::move(response), std::move(onPartial));
}

foundation::Task<SuggestionResult> ScriptedSuggestionEngine::respond(std::shared_ptr<State> state, Response response,
                                                                     PartialHandler onPartial)
{
    state->record("start");
    try {
        switch (response.kind) {
        case Response::Kind::cancelled: throw SuggestionClientError::cancelled();
        case Response::Kind::held: {
            const foundation::Task<void> gate = *state->holdGate;
            co_await gate;
            foundation::checkCancellation();
            break;
        }
        case Response::Kind::failure:
        case Response::Kind::result: {
            double elapsed = 0;
            std::sort(response.partials.begin(), response.partials.end(),
                      [](const Partial& a, const Partial& b) { return a.at < b.at; });
            for (const Partial& partial : response.partials) {
                co_await foundation::sleepFor(partial.at - elapsed);
                elapsed = std::max(elapsed, partial.at);
                if (!onPartial(partial.text)) {
                    throw SuggestionClientError::cancelled();
                }
            }
            if (response.kind == Response::Kind::failure) {
                if (response.delay > elapsed) {
                    co_await foundation::sleepFor(response.delay - elapsed);
                }
                throw response.error.value_or(SuggestionClientError::generationFailed(response.failureMessage));
            }
            co_await foundation::sleepFor(std::max(response.delay - elapsed, 0.0));
            break;
        }
        }
    } catch (const foundation::CancellationError&) {
        throw SuggestionClientError::cancelled();
    }
    co_return response.result;
}

foundation::Task<void> ScriptedSuggestionEngine::resetCachedState()
{
    state_->record("resetCachedState");
    ++state_->resets;
    if (state_->resetDuration > 0) {
        return journalAfter(state_->resetDuration, [state = state_] { state->record("resetCachedState.done"); });
    }
    return done();
}

foundation::Task<void> ScriptedPrefillingSuggestionEngine::prefill(SuggestionRequest request)
{
    state_->record("prefill");
    prefills.push_back(std::move(request));
    return done();
}

foundation::Task<void> ScriptedPrefillingSuggestionEngine::cancelPrefill()
{
    state_->record("cancelPrefill");
    ++prefillCancellations;
    return done();
}

}  // namespace quillora::testing
