// The text checks of constrained decoding's candidates and finished branches.

#include "local_models/LlamaRuntimeCore.h"

namespace quillora {

bool LlamaRuntimeCore::rejectsCandidateText(std::string_view, std::string_view, std::string_view,
                                            SuggestionContextMode, std::string_view,
                                            const std::optional<std::string>&, const CompositeWordRecognizer*)
{
    return false;
}

std::vector<LocalGenerationBranch> LlamaRuntimeCore::rescoredBySuffix(std::vector<LocalGenerationBranch> branches,
                                                                      llama_context*, std::string_view,
                                                                      std::string_view,
                                                                      const std::optional<std::string>&,
                                                                      const llama_vocab*) const
{
    return branches;
}

std::vector<LocalGenerationBranch> LlamaRuntimeCore::reorderedByMidWordContinuation(
    std::vector<LocalGenerationBranch> branches, const std::optional<std::string>&, std::string_view,
    SuggestionContextMode)
{
    return branches;
}

}  // namespace quillora
