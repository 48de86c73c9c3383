#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SpeculativePromptPrefilling.h"
#include "core/SuggestionGenerating.h"
#include "core/SuggestionPromotionBranch.h"
#include "core/SuggestionSuppressionReason.h"
#include "foundation/AsyncStream.h"
#include "foundation/WallTime.h"
#include "local_models/LeadingWordCheck.h"
#include "local_models/LlamaPromptCacheHintTracker.h"
#include "local_models/LlamaRuntimeManaging.h"
#include "local_models/LlamaStreamingControl.h"

namespace quillora {

class SuggestionClientError;

// The suggestion engine of the local model. For each request it derives the local generation
// policy and options, asks its prompt cache hint tracker how much of the prompt the runtime
// can keep, has the runtime manager generate, and turns the raw text into a result: cleaned,
// judged by the output checks, by a misspelled leading word and by a confidence floor, with
// the promotion branches of the runtime's constrained decoding and the latency. The streaming
// variant hands cleaned partial texts to its caller while the model writes; a prefill warms
// the runtime's prompt cache ahead of a request; a reset drops the cache.
//
// Main thread only. The runtime writes partial texts on its own executor into an unbounded
// stream that one consumer task on the main thread drains, so the runtime never waits for
// the main thread; the stop flag is the only state the two sides share.
class LlamaSuggestionEngine final : public SuggestionGenerating, public SpeculativePromptPrefilling {
public:
    // The outcome of the confidence step.
    struct ConfidenceOutcome {
        std::string text{};
        std::optional<SuggestionSuppressionReason> reason{};

        bool operator==(const ConfidenceOutcome&) const = default;
    };

    explicit LlamaSuggestionEngine(std::shared_ptr<LlamaRuntimeManaging> runtimeManager);
    ~LlamaSuggestionEngine() override;
    LlamaSuggestionEngine(const LlamaSuggestionEngine&) = delete;
    LlamaSuggestionEngine& operator=(const LlamaSuggestionEngine&) = delete;

    // Throws SuggestionClientError: `cancelled` when the task was cancelled (the tracker and
    // the runtime's prompt cache stay as they were); for any other failure the tracker is
    // emptied and the runtime's prompt cache discarded first, and a runtime error becomes
    // `unavailable`, another error `generationFailed`, both with the redacted description,
    // while a SuggestionClientError passes unchanged.
    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;
    // Empties the tracker, then discards the runtime's prompt cache. Never throws.
    foundation::Task<void> resetCachedState() override;
    // Hands each cleaned partial text whose leading word has ended to `onPartial`, in order,
    // on the main thread and only while the call runs. A false answer, or a partial whose
    // leading word is misspelled, stops the runtime at its next partial text; the result is
    // then built from the text written so far (without the leading-word step). Fails as
    // generate does, once no partial text can be delivered any more.
    foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override;
    // Evaluates the request's prompt into the runtime's prompt cache; a success is recorded
    // as the last request. Never throws.
    foundation::Task<void> prefill(SuggestionRequest request) override;
    foundation::Task<void> cancelPrefill() override;

    const LlamaPromptCacheHintTracker& promptCacheHintTracker() const;

    // passed for a text of fewer than 2 characters, in the code and AI-prompt modes and for a
    // text without letters; incomplete when unended words are not judged and nothing follows
    // the first letter run; misspelled when that run has 3 to 24 characters and the spell
    // checker offers a guess for it in the request's language; passed otherwise.
    static LeadingWordCheck checkLeadingWord(const SuggestionRequest& request, std::string_view text,
                                             bool allowsUnterminatedWord);
    // Judges a text that has no reason yet by the mean log-probability per token of the branch
    // that equals it (else the branch of the smallest source rank; no branches, no judgement):
    // below a finite `floor` it becomes empty with lowConfidenceMidLine or lowConfidence.
    static ConfidenceOutcome applyConfidenceFloor(std::string text, std::optional<SuggestionSuppressionReason> reason,
                                                  const std::vector<SuggestionPromotionBranch>& branches,
                                                  bool isMidLine, double floor);

private:
    struct State {
        std::shared_ptr<LlamaRuntimeManaging> runtimeManager;
        LlamaPromptCacheHintTracker promptCacheHintTracker;
    };

    // What every manager call of one request receives besides the prompt.
    struct PreparedGeneration {
        std::optional<int64_t> reusablePromptBytes;
        LlamaGenerationOptions options;
    };

    using PartialTextStream = foundation::AsyncStream<std::string>;

    // Asks the tracker for the hint, writes the debug line and derives the options.
    static PreparedGeneration prepareGeneration(State& state, const SuggestionRequest& request, bool isPrefill);
    static foundation::Task<SuggestionResult> runGenerate(std::shared_ptr<State> state, SuggestionRequest request);
    static foundation::Task<SuggestionResult> runStreaming(std::shared_ptr<State> state, SuggestionRequest request,
                                                           PartialHandler onPartial);
    static foundation::Task<void> deliverPartialTexts(std::shared_ptr<PartialTextStream> stream,
                                                      std::shared_ptr<LlamaStreamingControl> control,
                                                      SuggestionRequest request, PartialHandler onPartial);
    static foundation::Task<void> runPrefill(std::shared_ptr<State> state, SuggestionRequest request);
    static foundation::Task<void> runReset(std::shared_ptr<State> state);
    static foundation::Task<void> runCancelPrefill(std::shared_ptr<State> state);
    // The result of a finished generation; the leading-word step only for a plain one.
    static foundation::Task<SuggestionResult> finishFinalText(std::shared_ptr<State> state, SuggestionRequest request,
                                                              std::string rawText, foundation::WallTime start,
                                                              bool checksLeadingWord);
    // The branch summaries of the runtime's last constrained generation, read and cleared.
    static foundation::Task<std::vector<SuggestionPromotionBranch>> takeLastPromotionBranches(
        std::shared_ptr<State> state);
    // Throws the SuggestionClientError of a failed generation, after emptying the tracker and
    // discarding the prompt cache where the failure calls for it. A superseded generation (cancelled) records
    // `attempted` as the tracker's last request: the runtime holds its prompt (or, stopped while
    // evaluating it, no cache at all) and compares tokens itself before it reuses any, whereas
    // recording only finished generations made each one evaluate the whole prompt again while
    // the user kept typing.
    static foundation::Task<void> failGeneration(std::shared_ptr<State> state, std::exception_ptr failure,
                                                 SuggestionRequest attempted);

    std::shared_ptr<State> state_;
};

}  // namespace quillora
