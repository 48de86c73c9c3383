// Input event and focus routing.

#include "coordination/SuggestionCoordinator.h"

namespace quillora {

bool SuggestionCoordinator::shouldProcessEvent() { return false; }

bool SuggestionCoordinator::handleInputEvent(const CapturedInputEvent& /*event*/) { return false; }

void SuggestionCoordinator::handleSuppressedSyntheticInput() {}

void SuggestionCoordinator::handleFocusSnapshotChange(const FocusSnapshot& /*snapshot*/) {}

}  // namespace quillora
