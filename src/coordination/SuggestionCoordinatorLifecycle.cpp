// Permission and settings changes, stop and model switching.

#include "coordination/SuggestionCoordinator.h"

namespace quillora {

void SuggestionCoordinator::handlePermissionChange() {}

void SuggestionCoordinator::handleSettingsChange(const SuggestionSettingsSnapshot& /*snapshot*/) {}

}  // namespace quillora
