// Accept-key handling.

#include "coordination/SuggestionCoordinator.h"

namespace quillora {

bool SuggestionCoordinator::handleAcceptKey(ShortcutType /*shortcut*/) { return false; }

}  // namespace quillora
