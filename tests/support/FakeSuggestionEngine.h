#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/SuggestionGenerating.h"

namespace quillora {

// A suggestion engine for tests that keeps the contract of every engine. A generation takes
// a turn of the main executor before each scripted text, hands the text to the partial-text
// callback (streaming) until the callback answers false, and returns the last text produced.
// Errors raised inside its work leave as SuggestionClientError: one passes unchanged, a
// cancellation becomes `cancelled`, anything else `generationFailed` with its description.
class FakeSuggestionEngine : public SuggestionGenerating {
public:
    FakeSuggestionEngine();

    // The texts the following generations produce, each one the text so far; the last is the
    // final text. By default the one text "suggestion".
    void producePartialTexts(std::vector<std::string> texts);
    // The next generation fails inside its work with `error`.
    void failNextWorkWith(std::exception_ptr error);

    // The requests of every generation started, in order.
    std::vector<SuggestionRequest> requests() const;
    int resetCount() const;

    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;
    foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override;
    foundation::Task<void> resetCachedState() override;

    // The work of one generation without the engine's error handling: the scripted failure
    // leaves as it was given. Each text goes to `deliver` (when set) until it answers false.
    // For building engines with deliberate faults.
    foundation::Task<SuggestionResult> unguardedWork(SuggestionRequest request, PartialHandler deliver);

private:
    struct State;

    static foundation::Task<SuggestionResult> produce(std::shared_ptr<State> state, SuggestionRequest request,
                                                      PartialHandler deliver);
    static foundation::Task<void> reset(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace quillora
