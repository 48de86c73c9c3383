// The constrained road of a generation and the record of its last result.

#include "local_models/LlamaRuntimeCore.h"
#include "output/CaretWordHelpers.h"

namespace quillora {

std::string LlamaRuntimeCore::generateAlongConstrainedRoad(llama_context* context, const PreparedPrompt& prepared,
                                                           const LlamaGenerationOptions& options,
                                                           const PartialTextCallback& onPartialText)
{
    const std::shared_ptr<const MmapAutocompleteProfile> profile = bindAutocompleteProfile();
    const std::string& afterCursorText = options.sampling.fillInMiddleContext
                                             ? options.sampling.fillInMiddleContext->suffixText
                                             : options.afterCursorText;
    // The search runs in the cached context: its first anchor is the prompt that the context
    // has just evaluated, whose end logits are the context's last ones.
    beamDecodeState_ = {};
    beamDecodeState_.anchorTokens = prepared.request.promptTokens;
    beamDecodeState_.anchorSequence = promptSequence;
    beamDecodeState_.anchorEndLogits = logitsRow(context, vocabulary(), -1);
    ConstrainedBeamGenerationResult result;
    try {
        result = generateConstrained(context, vocabulary(), prepared.request.promptTokens, *profile,
                                     prepared.prefixToStrip, afterCursorText, options.beforeCursorText,
                                     options.sampling.contextMode, options);
    } catch (...) {
        endBeamEvaluation(context);
        throw;
    }
    // Back to holding only the prompt, for the next keystroke to reuse.
    endBeamEvaluation(context);
    const std::string visible = prepared.prefixToStrip && !prepared.prefixToStrip->empty()
                                    ? strippingTypedPrefix(result.text, *prepared.prefixToStrip)
                                    : result.text;
    const bool showsText = !result.text.empty();
    lastConstrainedBeamResult_ = std::move(result);
    if (showsText && onPartialText) {
        onPartialText(visible);
    }
    return visible;
}
std::vector<LlamaRuntimeCore::ConstrainedBeamBranchSummary> LlamaRuntimeCore::takeConstrainedBranchSummaries()
{
    std::vector<ConstrainedBeamBranchSummary> summaries;
    if (lastConstrainedBeamResult_) {
        summaries = std::move(lastConstrainedBeamResult_->branchSummaries);
        lastConstrainedBeamResult_.reset();
    }
    return summaries;
}

}  // namespace quillora
