#include "core/SuggestionSettingsSnapshot.h"

#include <algorithm>

namespace quillora {

int64_t SuggestionSettingsSnapshot::effectiveDebounceMilliseconds(platform::ChipFamily chipFamily) const
{
    if (isUltraLightModeEnabled) {
        return std::max<int64_t>(debounceMilliseconds, 260);
    }
    if (isLowPowerModeEnabled) {
        return std::max<int64_t>(debounceMilliseconds, 180);
    }
    if (chipFamily == platform::ChipFamily::intel) {
        return std::min<int64_t>(debounceMilliseconds, 40);
    }
    return debounceMilliseconds;
}

const ApplicationProfileRule* SuggestionSettingsSnapshot::applicationProfile(const std::string& bundleIdentifier) const
{
    const auto found = applicationProfilesByBundleIdentifier.find(bundleIdentifier);
    return found == applicationProfilesByBundleIdentifier.end() ? nullptr : &found->second;
}

}  // namespace quillora
