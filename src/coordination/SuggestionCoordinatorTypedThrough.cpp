// Typed-through matching, the reuse of a recent suggestion and the rollback of a failed
// insertion.

#include "coordination/SuggestionCoordinator.h"

namespace quillora {

bool SuggestionCoordinator::advanceTypedThrough(const std::string& /*typedText*/,
                                                const ActiveSuggestionSession& /*session*/)
{
    return false;
}

bool SuggestionCoordinator::reuseRecentSuggestion(const FocusedInputContext& /*context*/, std::string_view /*stage*/,
                                                  bool /*afterDeletion*/)
{
    return false;
}

}  // namespace quillora
