#include "focus/FocusCapabilityFlickerGate.h"

namespace quillora {

bool FocusCapabilityFlickerGate::observe(bool hasFieldContext, const std::optional<std::string>& bundleIdentifier)
{
    if (hasFieldContext) {
        lastContextAppIdentity = bundleIdentifier;
        consecutiveDropoutReads = 0;
        return false;
    }
    if (lastContextAppIdentity && bundleIdentifier && *lastContextAppIdentity == *bundleIdentifier) {
        ++consecutiveDropoutReads;
        if (consecutiveDropoutReads < requiredConsecutiveDropoutReads) {
            return true;
        }
    }
    lastContextAppIdentity.reset();
    consecutiveDropoutReads = 0;
    return false;
}

}  // namespace quillora
