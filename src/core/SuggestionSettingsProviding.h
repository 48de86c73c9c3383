#pragma once

#include <string>

#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/Publisher.h"

namespace quillora {

// The settings that steer suggestions, as the settings store publishes them. Main thread only.
class SuggestionSettingsProviding {
public:
    virtual ~SuggestionSettingsProviding() = default;

    // Built from the current settings.
    virtual SuggestionSettingsSnapshot snapshot() const = 0;
    // Delivers the current snapshot at once and a new one whenever a setting it holds changes.
    virtual foundation::Publisher<SuggestionSettingsSnapshot> snapshotPublisher() const = 0;
    // Remembers an emoji the user accepted from a shortcode.
    virtual void recordRecentEmojiSelection(const std::string& emoji) = 0;
};

}  // namespace quillora
