#pragma once

#include <cstdint>
#include <memory>

#include "input/AcceptanceTapCoordinating.h"
#include "platform/ModifierFlags.h"

namespace quillora {

// The second key tap, owned by the suggestion coordinator: it takes the three accept
// shortcuts away from the focused application while a suggestion can be accepted, and reports
// every other key-down to the coordinator. This form holds the shortcuts and the coordinator
// reference; the tap itself (start, stop and the key handling) is not here yet, so the
// controller never runs. Main thread only.
class SuggestionAcceptanceController {
public:
    static constexpr uint16_t tabKeyCode = 48;

    // Set when the coordinator and the controller are connected; held weakly, so a released
    // coordinator lets every key pass.
    std::weak_ptr<AcceptanceTapCoordinating> suggestionCoordinator;
    // The three accept shortcuts, copied from the settings: Tab, Shift-Tab and Option-Tab
    // until then.
    uint16_t wordAcceptanceKeyCode = tabKeyCode;
    ModifierFlags wordAcceptanceModifiers = 0;
    uint16_t phraseAcceptanceKeyCode = tabKeyCode;
    ModifierFlags phraseAcceptanceModifiers = modifierFlag::shift;
    uint16_t fullAcceptanceKeyCode = tabKeyCode;
    ModifierFlags fullAcceptanceModifiers = modifierFlag::option;

    // Whether the tap is installed and enabled.
    bool isRunning() const { return isRunning_; }

private:
    bool isRunning_ = false;
};

}  // namespace quillora
