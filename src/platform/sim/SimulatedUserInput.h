#pragma once

#include "foundation/Geometry.h"
#include "platform/ModifierFlags.h"
#include "platform/sim/SimulatedEventTaps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

// The simulated user at the keyboard and the mouse: every press and click enters the event
// stream as the user's own events (user data 0), to be delivered on the main executor.
class SimulatedUserInput {
public:
    enum class MouseButton { left, right, other };

    explicit SimulatedUserInput(SimulatedEventTaps& stream) : stream_(stream) {}

    // Presses and releases a key: a key-down and a key-up with the flags (and those the key
    // sets by itself), each carrying `characters` (UTF-8), by default what the simulated
    // keyboard types with that key and these flags.
    void pressKey(std::uint16_t keyCode, ModifierFlags flags = 0,
                  const std::optional<std::string>& characters = std::nullopt);
    // Types a text, one key press per character (grapheme cluster) with the key that types it
    // on the simulated keyboard (Shift where needed, Return for a line break); a character
    // without a key is typed as key 0 carrying it, as a program's posted text arrives.
    void typeText(std::string_view text);
    // Presses and releases a mouse button at a point in top-left global points.
    void click(foundation::Point point, MouseButton button = MouseButton::left);

private:
    SimulatedEventTaps& stream_;
};

}  // namespace quillora::platform
