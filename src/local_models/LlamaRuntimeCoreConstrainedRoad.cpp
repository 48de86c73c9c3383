// The constrained road of a generation and the record of its last result.

#include <algorithm>

#include "focus/CaretWordHelpers.h"
#include "local_models/LlamaRuntimeCore.h"

namespace quillora {

namespace {

// The search's own context holds at least this many sequences.
constexpr int64_t minimumConstrainedSequences = 4;

}  // namespace

std::string LlamaRuntimeCore::generateAlongConstrainedRoad(const PreparedPrompt& prepared,
                                                           const LlamaGenerationOptions& options,
                                                           const PartialTextCallback& onPartialText)
{
    const std::shared_ptr<const MmapAutocompleteProfile> profile = bindAutocompleteProfile();
    const int64_t branchCount = constrainedBranchCount(options);
    // Freed when the search ends, whatever its outcome; the cached context keeps the prompt.
    const LlamaApi::ContextPointer context =
        createContext(preparedRuntime_->contextWindowTokens, std::max(branchCount, minimumConstrainedSequences), true);
    const std::string& afterCursorText = options.fillInMiddleContext ? options.fillInMiddleContext->suffixText
                                                                     : options.afterCursorText;
    ConstrainedBeamGenerationResult result;
    // The anchors and snapshots belong to this generation's context alone.
    try {
        result = generateConstrained(context.get(), vocabulary(), prepared.request.promptTokens, *profile,
                                     prepared.prefixToStrip, afterCursorText, options.beforeCursorText,
                                     options.contextMode, options);
    } catch (...) {
        beamDecodeState_ = {};
        throw;
    }
    beamDecodeState_ = {};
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
