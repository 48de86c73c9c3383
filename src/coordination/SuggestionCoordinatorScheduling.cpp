// Generation scheduling: cycles, the host-publish settle check, engine-cache resets and the
// focused-prompt prefill.

#include "coordination/SuggestionCoordinator.h"

namespace quillora {

void SuggestionCoordinator::scheduleGeneration(int64_t /*elapsedMilliseconds*/) {}

void SuggestionCoordinator::handleInjectedContextReady(const FocusedInputIdentity& /*identity*/) {}

void SuggestionCoordinator::resetEngineCache() {}

void SuggestionCoordinator::cancelFocusPrefill() {}

}  // namespace quillora
