#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/SpeculativePromptPrefilling.h"
#include "core/SuggestionClientError.h"
#include "core/SuggestionGenerating.h"
#include "support/CallJournal.h"

namespace quillora::testing {

// An engine whose every generation follows the next scripted response: a result or a thrown
// failure (after an optional virtual delay, with partial texts at given times since the
// request), a thrown cancellation, or a result held until the test releases it. Like every engine it
// returns the request's generation with the result, unless the response names another. It
// records the requests and the cache resets, and in the journal "<name>.generate" when a
// generation is asked for and "<name>.start" when its body starts running. A generation
// without a scripted response fails with "No scripted response.".
class ScriptedSuggestionEngine : public SuggestionGenerating {
public:
    struct Partial {
        double at = 0;  // seconds after the request
        std::string text;
    };
    struct Response {
        enum class Kind { result, cancelled, failure, held };

        Kind kind = Kind::result;
        SuggestionResult result{};
        double delay = 0;
        std::vector<Partial> partials{};
        std::string failureMessage{};
        // The error a failure throws; none: generationFailed with `failureMessage`.
        std::optional<SuggestionClientError> error{};
        // The generation the result carries; none: the request's.
        std::optional<uint64_t> generation{};
    };

    static Response answer(SuggestionResult result, double delay = 0, std::vector<Partial> partials = {});
    // A result with that text, its raw text the same, latency 0.04 s.
    static Response answerText(std::string text, double delay = 0);
    static Response cancelled();
    // Thrown after the delay (virtual seconds).
    static Response failure(std::string message, double delay = 0);
    // Thrown after the delay (virtual seconds).
    static Response throwing(SuggestionClientError error, double delay = 0);
    // Returned once release() is called (advance virtual time with advance(), not runAll(),
    // while one is held).
    static Response held(SuggestionResult result);

    explicit ScriptedSuggestionEngine(std::shared_ptr<CallJournal> journal = {}, std::string name = "engine");

    void script(Response response);
    // Lets the held generations return.
    void release();

    // Each cache reset from now on takes `seconds` of virtual time and then journals
    // "<name>.resetCachedState.done".
    void setResetDuration(double seconds);

    const std::vector<SuggestionRequest>& requests() const;
    int resetCount() const;

    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;
    foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override;
    foundation::Task<void> resetCachedState() override;

protected:
    struct State;
    std::shared_ptr<State> state_;

private:
    static foundation::Task<SuggestionResult> respond(std::shared_ptr<State> state, Response response,
                                                      PartialHandler onPartial);
};

// The same engine that also prefills prompts, recording each prefill and cancellation.
class ScriptedPrefillingSuggestionEngine final : public ScriptedSuggestionEngine, public SpeculativePromptPrefilling {
public:
    using ScriptedSuggestionEngine::ScriptedSuggestionEngine;

    std::vector<SuggestionRequest> prefills;
    int prefillCancellations = 0;

    foundation::Task<void> prefill(SuggestionRequest request) override;
    foundation::Task<void> cancelPrefill() override;
};

}  // namespace quillora::testing
