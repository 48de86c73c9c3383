#pragma once

#include <llama.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SuggestionContextMode.h"
#include "foundation/Bytes.h"
#include "foundation/SerialExecutor.h"
#include "local_models/AutocompleteLogitCandidate.h"
#include "local_models/FillInMiddlePrompt.h"
#include "local_models/LlamaApi.h"
#include "local_models/LlamaFillInMiddleContext.h"
#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/LocalGenerationBranch.h"
#include "local_models/PreparedLlamaRuntime.h"
#include "local_models/ResolvedLlamaRuntime.h"
#include "platform/ProcessorLoad.h"
#include "profile/MmapAutocompleteProfile.h"

namespace quillora {

class CompositeWordRecognizer;
class CurrentWordTypoGuard;

// The single owner of every llama.cpp handle of the local model: the backend, the loaded
// model and the one evaluation context kept between requests, whose key-value memory the
// next prompt that shares a prefix with the cached one reuses.
//
// The core has its own serial executor and every operation runs there, one at a time, so
// its state needs no lock. The runtime manager reaches it only through perform() and awaits
// the result; the operations below are the synchronous bodies, to be called from inside
// perform() (tests that own a core alone may call them directly on their thread). No
// llama.cpp handle leaves the core: the contexts and chains that operations return are for
// the core's own code and tests. Long operations check the awaiting task's cancellation
// (foundation::isCurrentTaskCancelled()) at their fixed points.
//
// Errors are LlamaRuntimeError: unavailable or generationFailed with a message, or cancelled.
class LlamaRuntimeCore {
public:
    using SamplingFingerprint = LlamaSamplingParameters;

    // A prompt ready for evaluation into the cached context.
    struct PromptContextRequest {
        // The UTF-8 of the plain prompt, or a fill-in-the-middle prompt's bytes.
        foundation::Bytes promptBytes;
        std::vector<int32_t> promptTokens;
        SamplingFingerprint samplingFingerprint;
        // The caller's hint that this prompt continues the one before it; reuse is tried
        // only when it is at least 1, and its value is used for nothing else.
        std::optional<int64_t> cachedPrefixBytes;
        // The memory sequences the generation needs in the context: 1 for the token loop,
        // beamContextSequences for the constrained search, which runs beside the prompt.
        int64_t sequenceCount = 1;
    };

    // What a context was created with; a kept context serves a request whose needs it covers.
    struct ContextShape {
        // Cells of key-value memory (n_ctx): the context window, plus room for the beams of
        // a constrained search in a context of several sequences.
        int64_t cells = 0;
        int64_t sequenceCount = 1;

        bool operator==(const ContextShape&) const = default;
    };

    // The one context kept between requests: sequence 0 holds promptTokens at positions 0
    // to count - 1 (none after a constrained search had to give the prompt's room away).
    // The contents of a context depend only on its tokens and its shape, so the sampling
    // settings are kept only to describe what filled it; they never force a new evaluation.
    struct PromptCache {
        LlamaApi::ContextPointer context;
        ContextShape shape;
        foundation::Bytes promptBytes;
        std::vector<int32_t> promptTokens;
        SamplingFingerprint samplingFingerprint;
    };

    // What prompt preparation gives a prefill or a generation.
    struct PreparedPrompt {
        PromptContextRequest request;
        // The typed prefix cut off the prompt, which the generation must not show again;
        // none when nothing was cut.
        std::optional<std::string> prefixToStrip;
    };

    using SamplerChain = LlamaApi::SamplerPointer;

    // A candidate token that survived ranking, with its bytes as the profile stores them and
    // its log-probability among the kept candidates.
    struct RankedAutocompleteToken {
        int32_t tokenID = 0;
        foundation::Bytes bytes;
        float logProbability = 0;

        bool operator==(const RankedAutocompleteToken&) const = default;
    };

    // The ranked candidates of one logit row, best first, and the token of the row's highest
    // raw logit among all candidates looked at (none for an empty row).
    struct RankedTokens {
        std::vector<RankedAutocompleteToken> tokens;
        std::optional<int32_t> greedyToken;
    };

    // One finished continuation of a constrained generation as the rest of the system sees
    // it; the fields of SuggestionPromotionBranch.
    struct ConstrainedBeamBranchSummary {
        std::string displayText;
        double logProbability = 0;
        int64_t sourceRank = 0;
        int64_t tokenCount = 0;

        bool operator==(const ConstrainedBeamBranchSummary&) const = default;
    };

    struct ConstrainedBeamGenerationResult {
        // The best continuation, the typed prefix still at its start; "" when none finished.
        std::string text;
        std::vector<ConstrainedBeamBranchSummary> branchSummaries;

        bool operator==(const ConstrainedBeamGenerationResult&) const = default;
    };

    // Sees the visible continuation as it grows, between two tokens, on the core's executor;
    // returning false ends the generation with that text. It must return quickly and must
    // not wait for the core.
    using PartialTextCallback = std::function<bool(const std::string&)>;

    // The distribution sampler's seed when the options carry none.
    static constexpr uint32_t defaultSamplingSeed = 0x51A71C0D;
    // PreparedLlamaRuntime::backendName of every load.
    static constexpr std::string_view backendName = "llama.cpp (in process)";
    // The debug line written when the model's memory first refuses to drop a tail.
    static constexpr std::string_view partialTrimRejectedLine =
        "[Llama cache] Model memory rejected a partial KV trim; falling back to full rebuilds.";

    // How many processors have nothing else to run now (none: not known); asked as each
    // generation starts.
    using IdleProcessors = std::function<std::optional<int64_t>()>;

    explicit LlamaRuntimeCore(std::shared_ptr<LlamaApi> api = std::make_shared<LlamaApi>(),
                              IdleProcessors idleProcessors = platform::idleProcessorCount);
    // Stops the executor (work that has not started is dropped; running work finishes) and
    // unloads, so a core discarded without unload() still frees every llama.cpp handle.
    // Never destroy the core from inside its own executor.
    ~LlamaRuntimeCore();
    LlamaRuntimeCore(const LlamaRuntimeCore&) = delete;
    LlamaRuntimeCore& operator=(const LlamaRuntimeCore&) = delete;

    // Awaitable from a Task: runs an operation of the core on its executor with the awaiting
    // task's cancellation current, then resumes the task on the main thread with the result
    // or the error. When the task is cancelled before the operation starts, the operation
    // never runs and the await throws foundation::CancellationError.
    //
    //     co_await core.perform(&LlamaRuntimeCore::load, runtime, configuration);
    //     co_await core.perform(countTokens);  // a callable taking LlamaRuntimeCore&
    //
    // The arguments are copied. Write no lambda or braced temporary with captures or members
    // inside the co_await expression: GCC 12 destroys such a temporary twice there. Name it
    // first, as countTokens above.
    template <class Operation, class... Arguments>
    [[nodiscard]] auto perform(Operation operation, Arguments... arguments)
    {
        return executor_->perform(
            [this, operation = std::move(operation), ... arguments = std::move(arguments)]() mutable {
                return std::invoke(operation, *this, arguments...);
            });
    }
    // The executor itself, for plain code that submits a job and waits on its handle.
    foundation::SerialExecutor& executor() { return *executor_; }

    // --- Model and context ---------------------------------------------------------------

    // Loads the model file (memory-mapped) and describes the runtime. The file that is
    // loaded already gives the earlier description unchanged, whatever the configuration;
    // another loaded file is unloaded first. Throws unavailable "Unable to load <display
    // name> with llama.cpp." when llama.cpp cannot load the file (nothing is loaded then).
    PreparedLlamaRuntime load(const ResolvedLlamaRuntime& runtime, const LlamaRuntimeConfiguration& configuration);
    // Frees the cached context, the model and the backend. Never fails; the next load
    // initialises the backend again.
    void unload() noexcept;
    // Frees the cached context, when there is one.
    void clearPromptCache() noexcept;

    // Evaluates the prompt into the cached context as a generation would, so that a
    // following generation of the same prompt with the same options and a reuse hint decodes
    // only its last token. When the context preparation fails while the awaiting task is
    // cancelled, the cache is dropped and the error is `cancelled`.
    void prefill(std::string_view prompt, std::optional<int64_t> cachedPrefixBytes,
                 const LlamaGenerationOptions& options);

    // Turns the prompt into a short continuation: prepares the prompt and the cached context
    // as prefill does. With constrainedDecodingEnabled the continuation comes from the
    // constrained search (generateConstrained) over the bound profile, and the callback sees
    // only its final text; otherwise it samples one token at a time until the first of these stops: the
    // most likely token ends generation (with stopAtArgmaxEOG), the sampled token ends
    // generation, the callback returns false, an end-of-turn marker appears (the text is cut
    // before it), a completed sentence from the second token on, a line break once visible
    // text has appeared (unless allowsMultilineOutput), maxPredictionTokens tokens, or the
    // awaiting task is cancelled (a quiet stop with the text so far). Returns the visible
    // text: without a typed prefix that was cut off the prompt and that the model repeats.
    // Afterwards the cached context holds the prompt again; when a generated token cannot be
    // decoded, the cache is dropped and the error is generationFailed "llama_decode failed
    // while generating a continuation.". Prompt preparation and context errors are passed on.
    std::string generate(std::string_view prompt, std::optional<int64_t> cachedPrefixBytes,
                         const LlamaGenerationOptions& options, const PartialTextCallback& onPartialText);

    // A one-off continuation of a plain prompt in a context of its own, with a window of at
    // most 2048 tokens that the prediction budget is taken out of first (the prompt keeps its
    // last tokens). Stops as generate does, without callback, typed prefix or line-break
    // rule, and returns the text untrimmed. The prompt cache is neither read nor changed.
    std::string generateInFreshContext(std::string_view prompt, const LlamaGenerationOptions& options);

    // Prompt preparation shared by prefill and generation: a fill-in-the-middle prompt when
    // the options carry a fill-in-the-middle context and the model can build one, otherwise
    // the plain prompt (without a typed prefix it ends with, under constrained decoding),
    // cut to its last tokens (and without reuse hint) when longer than the context window
    // minus maxPredictionTokens. Throws unavailable "The llama model is not loaded." and the
    // tokenizer's errors.
    PreparedPrompt preparePrompt(std::string_view prompt, std::optional<int64_t> cachedPrefixBytes,
                                 const LlamaGenerationOptions& options) const;
    // Makes the cached context hold the request's prompt and returns it with the logits of
    // the last prompt token. With a reuse hint the tokens shared with the cached prompt stay
    // (all but the last, at most), whatever the sampling settings; a prompt that shares none,
    // or comes without a hint, is evaluated whole in the kept context after its memory is
    // cleared. A new context is created only without a kept one, when the kept one lacks the
    // cells or sequences the request needs, or once the model's memory refused a trim. After
    // an error there is no cached context.
    llama_context* prepareContext(const PromptContextRequest& request);
    // The shape of the context that a request needs.
    ContextShape contextShape(int64_t sequenceCount) const;

    // A new evaluation context for the loaded model with the prepared runtime's batch size
    // and threads. Throws generationFailed "Unable to create a llama context.".
    LlamaApi::ContextPointer createContext(int64_t contextWindowTokens, int64_t sequenceCount, bool unifiedMemory);

    // --- Tokens, prompt evaluation and sampling ------------------------------------------

    // The text's tokens. `addSpecial` none follows the vocabulary's begin-of-sequence rule;
    // with `parseSpecial` false, text that looks like a special token stays text. Throws
    // generationFailed "Tokenization returned no prompt tokens." when there are none.
    static std::vector<int32_t> tokenize(std::string_view text, const llama_vocab* vocabulary,
                                         std::optional<bool> addSpecial, bool parseSpecial);
    // The model's own fill-in-the-middle prompt of at most the last 256 prefix tokens and the
    // first 64 suffix tokens; a typed prefix the prefix text ends with is taken off it. None
    // when the vocabulary lacks an infill token, the suffix is blank or the prompt has more
    // tokens than `tokenBudget`. Tokenizer errors are passed on.
    static std::optional<FillInMiddlePrompt> makeFillInMiddlePrompt(std::string_view prefixText,
                                                                    std::string_view suffixText,
                                                                    const std::optional<std::string>& typedPrefix,
                                                                    const llama_vocab* vocabulary, int64_t tokenBudget);
    // Decodes tokens[startIndex...] into sequence 0 of the context at positions equal to
    // their indices, in chunks of `batchSize`, with logits for the last token only. Checks
    // for cancellation before each chunk (throws cancelled; decoded chunks stay). Throws
    // generationFailed "llama_decode failed while evaluating the prompt.".
    void evaluatePrompt(std::span<const int32_t> tokens, size_t startIndex, llama_context* context,
                        int64_t batchSize) const;
    // The sampler chain of the options: penalties (when repetitionPenalty > 1), then either
    // temperature, top-k, min-p, top-p and distribution, or greedy when the temperature is
    // not above 0. A sampler that cannot be created throws generationFailed with its message;
    // what was built of the chain is freed first.
    SamplerChain makeSamplerChain(const LlamaGenerationOptions& options, const llama_vocab* vocabulary) const;

    // --- Single tokens ------------------------------------------------------------------

    // Whether the token with the highest of the context's last logits (the lowest id among
    // equals) ends generation. False without logits or vocabulary.
    static bool argmaxEndsGeneration(llama_context* context, const llama_vocab* vocabulary);
    // The bytes llama.cpp renders for the token, without stripping a leading space; special
    // tokens render as nothing. A single piece may hold only part of a character.
    static foundation::Bytes tokenPieceBytes(int32_t token, const llama_vocab* vocabulary);
    // Decodes one token at `position` of sequence 0 with its logits. Throws generationFailed
    // "llama_decode failed while generating a continuation.".
    void decodeSingleToken(int32_t token, int32_t position, llama_context* context) const;

    // --- Generated text ------------------------------------------------------------------

    // Whether a scalar of the text is neither a control or format character nor whitespace
    // or a line break.
    static bool containsVisibleCharacter(std::string_view text);
    // The text without chat-template markup: header blocks and turn-opening tags removed,
    // end-of-turn markers at its start dropped, and everything from the first remaining
    // end-of-turn marker on cut away.
    static std::string removingEndOfTurnMarkup(std::string_view text);

    // --- Decoding utilities --------------------------------------------------------------

    // How many branches constrained decoding explores: 1, 2 or 3.
    static int constrainedBranchCount(const LlamaGenerationOptions& options);
    // One candidate per logit, in index order.
    static std::vector<AutocompleteLogitCandidate> allLogitCandidates(std::span<const float> logits);
    // The k best logits (k at least 1; higher logit, then lower index, is better) as the
    // array of a min-heap whose root is the worst kept candidate: not sorted. All of them in
    // index order when k is not below their count.
    static std::vector<AutocompleteLogitCandidate> topLogitCandidates(std::span<const float> logits, int64_t k);
    // Whether the last n - 1 history tokens followed by `token` occur anywhere in the
    // history. False for n below 2 or a history shorter than n.
    static bool repeatsNGram(int32_t token, std::span<const int32_t> history, int64_t n);
    // Whether a piece of generated text completes the word at the caret into a word the
    // recognizer does not know (and that the text around the caret does not hold).
    static bool candidateCreatesTypo(std::string_view previousText, std::string_view currentText,
                                     const CompositeWordRecognizer& recognizer, const CurrentWordTypoGuard& guard);

    // --- Autocomplete profile ------------------------------------------------------------

    // The loaded model's autocomplete profile, memory-mapped and validated once per load and
    // then held until unload. The file beside the model is opened when it matches the model's
    // vocabulary size, family and tokenizer digest; otherwise it is rebuilt quietly (see
    // rebuildProfileIfNeeded) and opened again. Throws generationFailed "The llama model file
    // path is unavailable for profile loading." without a loaded runtime, the digest's error,
    // the rebuild's errors and the rebuilt file's ACPFOpenError or FileError.
    std::shared_ptr<const MmapAutocompleteProfile> bindAutocompleteProfile();
    // Makes sure a profile that opens for the model lies beside it: a valid file is left as it
    // is; otherwise the file is removed and a new one is built under a fresh hidden building
    // name, then moved into place, so a half-written profile never lies at the profile path.
    // When the build or the move fails, neither a profile nor a building file is left and the
    // error is passed on.
    // The loaded model is the profile's source.
    void rebuildProfileIfNeeded(const std::filesystem::path& modelFileURL);
    // Binds the loaded model's profile right after a start, so that a constrained generation
    // finds it bound. Throws unavailable "No local model is loaded for profile generation.",
    // generationFailed "Unable to access the model vocabulary." and the binding's errors.
    void bindLoadedModelProfile();
    // The bound profile; none until a binding succeeds and again after unload.
    const std::shared_ptr<const MmapAutocompleteProfile>& mmapAutocompleteProfile() const
    {
        return mmapAutocompleteProfile_;
    }

    // --- Constrained decoding ------------------------------------------------------------

    // Ranks a branch's candidate tokens from its logit row under the profile: every token
    // while a typed prefix is pending (only those whose bytes agree with it), otherwise the
    // max(4 x topK, 256) best; special, excluded, emoji, chat-marker tokens, line breaks in
    // the single-paragraph modes, n-gram repeats and tokens without a finite biased logit are
    // dropped. Logits are biased and divided by the temperature (at least 0.05), sorted (ties
    // by lower id), cut to max(n, topK) and to min-p while no prefix is pending, and turned
    // into log-probabilities among the kept candidates. At most n are returned (1 below 2).
    static RankedTokens rankedAutocompleteTokens(std::span<const float> logits, const MmapAutocompleteProfile& profile,
                                                 const LocalGenerationBranch& branch, SuggestionContextMode contextMode,
                                                 const LlamaGenerationOptions& options, int64_t n);

    // A beam search over the model's next tokens, steered by the profile, in the given
    // multi-sequence context: a beam of constrainedBranchCount branches, each proposing as
    // many ranked children, which must reproduce the typed prefix, stay valid UTF-8, within
    // max(8 x maxPredictionTokens, 24) characters and clear of typos and rejected texts.
    // Branches finish at end-of-generation and sentence ends; the search stops after
    // maxPredictionTokens steps, with an empty beam, once enough finished branches beat the
    // beam, or quietly when the task is cancelled. Finished branches that run into the text
    // after the caret are cut before it or dropped, rescored and ordered; the result is the
    // best text and one summary per distinct, non-empty display text. Throws the errors of
    // beam evaluation and rescoring.
    ConstrainedBeamGenerationResult generateConstrained(
        llama_context* context, const llama_vocab* vocabulary, std::span<const int32_t> promptTokens,
        const MmapAutocompleteProfile& profile, const std::optional<std::string>& typedPrefix,
        std::string_view afterCursorText, std::string_view beforeCursorText, SuggestionContextMode contextMode,
        const LlamaGenerationOptions& options);

    // The children of one search step worth keeping: one per text (the first, unless a later
    // one scores strictly higher), best score first (ties by text), none more than 6.0 below
    // the best, at most max(width, 1).
    static std::vector<LocalGenerationBranch> prunedBeam(std::vector<LocalGenerationBranch> children, int64_t width);
    // Whether the search may stop: at least k distinct finished texts that do not echo the
    // text after the caret, the k-th best of them scoring strictly above the whole beam.
    static bool isBeamSettled(const std::vector<LocalGenerationBranch>& finished,
                              const std::vector<LocalGenerationBranch>& beam, int64_t k,
                              std::string_view beforeCursorText, std::string_view afterCursorText);
    // The finished branches with any part that runs into the text after the caret cut off;
    // a branch left with fewer than 3 characters, or that still echoes that text, is dropped.
    // The branches are unchanged when there is no text after the caret.
    static std::vector<LocalGenerationBranch> trimmedAgainstTextAfterCaret(
        const std::vector<LocalGenerationBranch>& finished, const std::optional<std::string>& typedPrefix,
        std::string_view beforeCursorText, std::string_view afterCursorText);

    // An earlier anchor of the running constrained generation and the memory sequence that
    // still holds it.
    struct BeamAnchorHistoryEntry {
        std::vector<int32_t> tokens;
        int64_t sequence = 0;

        bool operator==(const BeamAnchorHistoryEntry&) const = default;
    };

    // The working state of beam evaluation within one constrained generation; empty outside.
    struct BeamDecodeState {
        // The anchor that anchorSequence holds.
        std::vector<int32_t> anchorTokens;
        // The memory sequence that holds exactly the anchor; none before an anchor is
        // prepared. Sequences that continue the anchor share its cells.
        std::optional<int64_t> anchorSequence;
        // The logits after the anchor's last token (empty for an empty anchor).
        std::optional<std::vector<float>> anchorEndLogits;
        // The sequences of the last request (the tokens after the anchor), each with the memory
        // sequence that holds the anchor followed by exactly those tokens. Every entry is true
        // of the context's memory.
        std::map<std::vector<int32_t>, int64_t> frontier;
        // Earlier anchors, oldest first, at most maxBeamAnchorHistory, each still held by its
        // memory sequence.
        std::vector<BeamAnchorHistoryEntry> anchorHistory;
        // The search gave the cached prompt's cells away to find room; the prompt must be
        // evaluated again by the next request.
        bool promptReleased = false;
    };
    static constexpr size_t maxBeamAnchorHistory = 8;
    // The memory sequences of a context that runs beam evaluation: the prompt's own
    // (promptSequence), the working sequences of the beams, and one for each anchor of the
    // history plus the current one.
    static constexpr int64_t promptSequence = 0;
    static constexpr int64_t beamWorkingSequences = 4;
    static constexpr int64_t firstBeamWorkingSequence = 1;
    static constexpr int64_t firstBeamAnchorSequence = firstBeamWorkingSequence + beamWorkingSequences;
    static constexpr int64_t beamContextSequences =
        firstBeamAnchorSequence + static_cast<int64_t>(maxBeamAnchorHistory) + 1;

    // How a candidate continues the word at the caret once the typed prefix is removed,
    // declared in the order closed, shortOpen, longOpen, boundaryOrEmpty.
    enum class MidWordContinuationClass {
        // Its leading word ends inside it, or it is one word holding an apostrophe.
        closed,
        // One open word of fewer than 5 characters.
        shortOpen,
        // One open word of 5 or more characters.
        longOpen,
        // Empty, or beginning with a character that is no word character.
        boundaryOrEmpty,
    };

    // The next-token logits after the anchor followed by each sequence, one row per sequence
    // in order (empty when llama.cpp has none), evaluated in a context of beamContextSequences
    // sequences with unified memory: the cached context of a constrained generation, whose
    // prompt stays in promptSequence. The anchor is held by a memory sequence of its own
    // (the prompt's, when the anchor is the registered prompt) and decoded once; an anchor that
    // extends the prompt or an earlier anchor of the same generation decodes only its new
    // tokens. Each sequence runs in a working sequence that shares the anchor's cells
    // (llama_memory_seq_cp); a request whose sequences each extend one of the previous
    // request's by one token decodes only those tokens, in one batch, a second child sharing
    // its parent's cells. Other requests are decoded afresh after the anchor, in batches of
    // up to beamWorkingSequences sequences. When the memory has no room left, archived
    // anchors and then the cached prompt's cells are given up before a decode fails. Throws
    // generationFailed "The beam prompt exceeded the llama context window." (before anything
    // changes), "Unable to access llama memory for beam anchor setup.", "llama_decode failed
    // while evaluating beam tokens.", "Unable to access llama memory for beam decoding.",
    // "llama_decode failed during batched beam expansion." and "llama_decode failed during
    // incremental beam expansion.".
    std::vector<std::vector<float>> evaluateBeamSequences(llama_context* context, const llama_vocab* vocabulary,
                                                          std::span<const int32_t> anchor,
                                                          const std::vector<std::vector<int32_t>>& sequences);
    // Whether constrained decoding drops a candidate text: an assistant preamble, a
    // capitalised word behind the typed prefix, a Latin word glued onto CJK text, a broken
    // word joint, or (outside code modes, with a recognizer) a word at the caret that the
    // candidate closes into an unknown word or leaves open without any known completion.
    // Words already in the text around the caret always pass. Never fails.
    static bool rejectsCandidateText(std::string_view candidate, std::string_view beforeCursorText,
                                     std::string_view afterCursorText, SuggestionContextMode contextMode,
                                     std::string_view typedPrefix, const std::optional<std::string>& languageCode,
                                     const CompositeWordRecognizer* recognizer);
    // The finished branches, in order, each score raised by the mean log-probability of the
    // first (up to 3) tokens of the text after the caret following the branch's text. Unchanged
    // with fewer than 2 branches or no text after the caret; left as far as it got when the
    // task is cancelled or the evaluation answers an unexpected number of rows. Throws the
    // errors of tokenization and of evaluateBeamSequences.
    std::vector<LocalGenerationBranch> rescoredBySuffix(std::vector<LocalGenerationBranch> branches,
                                                        llama_context* context, std::string_view beforeCursorText,
                                                        std::string_view afterCursorText,
                                                        const std::optional<std::string>& typedPrefix,
                                                        const llama_vocab* vocabulary);
    static MidWordContinuationClass midWordContinuationClass(std::string_view candidate, std::string_view typedPrefix);
    // Inside a word being typed in the prose modes, when some branches close the word and
    // others leave a long word open: the branches ordered closed, short open, boundary, long
    // open, stably. Otherwise unchanged.
    static std::vector<LocalGenerationBranch> reorderedByMidWordContinuation(
        std::vector<LocalGenerationBranch> branches, const std::optional<std::string>& typedPrefix,
        std::string_view beforeCursorText, SuggestionContextMode contextMode);

    // The branch summaries of the last successful constrained generation (none: empty), which
    // are then forgotten, so a second call gives an empty list.
    std::vector<ConstrainedBeamBranchSummary> takeConstrainedBranchSummaries();
    const std::optional<ConstrainedBeamGenerationResult>& lastConstrainedBeamResult() const
    {
        return lastConstrainedBeamResult_;
    }

    // --- State ---------------------------------------------------------------------------

    bool backendInitialized() const { return backendInitialized_; }
    // Set exactly while a model is loaded.
    const std::optional<PreparedLlamaRuntime>& preparedRuntime() const { return preparedRuntime_; }
    // The loaded model's vocabulary; null without a model.
    const llama_vocab* vocabulary() const;
    // The number of tokens of a text in the loaded model's vocabulary (without special tokens),
    // none without a model. Unlike the operations, it may run on any thread beside them: the
    // tokenizer only reads the vocabulary, and a load or an unload waits for counts under way.
    // Tokenizer errors are passed on.
    std::optional<int64_t> tokenCountAlongside(std::string_view text) const;
    const std::optional<PromptCache>& promptCache() const { return promptCache_; }
    // The model's memory refused to drop a tail: every context is rebuilt until the next
    // load or unload.
    bool rejectsPartialKVTrims() const { return rejectsPartialKVTrims_; }
    const BeamDecodeState& beamDecodeState() const { return beamDecodeState_; }

private:
    // What ends a token loop besides end-of-generation tokens and the completed sentence.
    struct TokenLoopLimits {
        int64_t maxTokens = 0;
        bool stopAtArgmaxEOG = false;
        bool allowsMultilineOutput = true;
        // Cut off the prompt: the visible text leaves it out where the model repeats it.
        std::optional<std::string> prefixToStrip;
        const PartialTextCallback* onPartialText = nullptr;
    };

    // The loaded model's vocabulary. Throws unavailable "The llama model is not loaded." and
    // generationFailed "Unable to access the model vocabulary.".
    const llama_vocab* loadedVocabulary() const;
    // The threads a generation starting now runs on: the configured count, but no more than
    // the processors that have nothing else to run. llama.cpp's threads wait for each other
    // at every step, so one that waits for a processor held by another program stalls them
    // all: on a busy machine fewer threads answer sooner.
    int32_t threadsForNow() const;
    // Samples and decodes tokens after the prompt held in `context` until a stop rule holds;
    // returns the visible text. Decode failures are thrown; the caller cleans the context.
    std::string sampleContinuation(llama_context* context, llama_sampler* chain, size_t promptTokenCount,
                                   const TokenLoopLimits& limits) const;
    // The constrained road of a generation after the cached context holds the prompt: the
    // search runs in that context beside the prompt, steered by the bound profile, and leaves
    // it holding only the prompt again; the result is kept for takeConstrainedBranchSummaries
    // and its visible text returned (and shown once to the callback when not empty).
    std::string generateAlongConstrainedRoad(llama_context* context, const PreparedPrompt& prepared,
                                             const LlamaGenerationOptions& options,
                                             const PartialTextCallback& onPartialText);
    // The number of leading cached positions the request may keep, or none when it shares
    // nothing with the cached prompt or comes without a reuse hint.
    std::optional<size_t> reusablePositions(const PromptContextRequest& request) const;
    llama_context* rebuildPromptCache(const PromptContextRequest& request);
    // Evaluates the whole request in the kept context after clearing its memory.
    llama_context* refillPromptCache(const PromptContextRequest& request);
    // Evaluates the request's tokens from `startIndex` on into the kept context, which then
    // holds the request; after a failure there is no cached context.
    llama_context* evaluateIntoPromptCache(const PromptContextRequest& request, size_t startIndex);

    // A sequence of a beam request still to be evaluated: its place in the request and tokens.
    struct PendingBeamSequence {
        size_t index = 0;
        const std::vector<int32_t>* tokens = nullptr;
    };
    using BeamRows = std::vector<std::vector<float>>;
    // Makes a memory sequence hold the anchor and saves its end logits, sharing the cells of
    // the longest held anchor (or registered prompt) that it begins with.
    void prepareBeamAnchor(llama_context* context, const llama_vocab* vocabulary, std::span<const int32_t> anchor);
    void archiveBeamAnchor(llama_memory_t memory);
    std::optional<BeamAnchorHistoryEntry> bestArchivedAnchor(std::span<const int32_t> anchor) const;
    // Decodes a batch of beam evaluation; when the memory has no room for it, gives up
    // archived anchors, then the cached prompt, and tries again. Throws `failure`.
    void decodeBeamBatch(llama_context* context, const llama_batch& batch, const char* failure);
    // Frees the next thing the search can do without; false when nothing is left.
    bool releaseBeamRoom(llama_context* context);
    void clearBeamWorkingSequences(llama_memory_t memory);
    // Puts the cached context back to holding only the prompt after a constrained search.
    void endBeamEvaluation(llama_context* context) noexcept;
    // Decodes the last token of every pending sequence in the memory sequence of its parent
    // (a copy of it for a second child) in one batch; false, with nothing promised about the
    // free sequences, when the frontier or the room in the context cannot serve the request.
    bool expandBeamIncrementally(llama_context* context, const llama_vocab* vocabulary, size_t anchorLength,
                                 std::span<const PendingBeamSequence> pending, int64_t width, BeamRows& rows);
    void expandBeamBatched(llama_context* context, const llama_vocab* vocabulary, size_t anchorLength,
                           std::span<const PendingBeamSequence> chunk, BeamRows& rows);
    // Makes `target` share the anchor's cells (nothing for an empty anchor).
    void shareAnchor(llama_memory_t memory, llama_seq_id target) const;
    static std::vector<float> logitsRow(llama_context* context, const llama_vocab* vocabulary, int32_t output);

    std::shared_ptr<LlamaApi> api_;
    IdleProcessors idleProcessors_;
    bool backendInitialized_ = false;
    // Written only under an exclusive lock, read under a shared one off the executor.
    mutable std::shared_mutex modelLifetime_;
    LlamaApi::ModelPointer model_;
    std::optional<PreparedLlamaRuntime> preparedRuntime_;
    std::optional<PromptCache> promptCache_;
    std::shared_ptr<const MmapAutocompleteProfile> mmapAutocompleteProfile_;
    std::optional<ConstrainedBeamGenerationResult> lastConstrainedBeamResult_;
    bool rejectsPartialKVTrims_ = false;
    BeamDecodeState beamDecodeState_;
    std::unique_ptr<foundation::SerialExecutor> executor_;
};

}  // namespace quillora
