// The accept tap's entry points and the screenshot hold.

#include "coordination/SuggestionCoordinator.h"

namespace quillora {

bool SuggestionCoordinator::canAcceptSuggestion() { return false; }

void SuggestionCoordinator::holdForScreenshotShortcut() {}

void SuggestionCoordinator::handlePassThroughKey(const KeystrokeEditAction& /*action*/) {}

}  // namespace quillora
