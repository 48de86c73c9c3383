#pragma once

#include <functional>

#include "core/CapturedInputEvent.h"

namespace quillora {

// The keyboard tap's hooks. The callbacks are stored here; the owner of the monitor installs
// them and empties them again, and the monitor calls them on the main thread. An empty
// callback disables its path.
class SuggestionInputMonitoring {
public:
    virtual ~SuggestionInputMonitoring() = default;

    // Gets every classified key-down; true means the key was consumed and the tap swallows it.
    std::function<bool(const CapturedInputEvent&)> onEvent;
    // Called when the tap recognises one of the program's own synthetic events.
    std::function<void()> onSuppressedSyntheticInput;
    // While it answers false, or is empty, no event reaches onEvent.
    std::function<bool()> shouldProcessEvent;

protected:
    SuggestionInputMonitoring() = default;
    SuggestionInputMonitoring(const SuggestionInputMonitoring&) = default;
    SuggestionInputMonitoring& operator=(const SuggestionInputMonitoring&) = default;
};

}  // namespace quillora
