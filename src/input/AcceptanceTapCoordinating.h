#pragma once

#include "core/ShortcutType.h"
#include "input/KeystrokeEditAction.h"

namespace quillora {

// What the acceptance tap asks of the suggestion coordinator, which implements it. The tap
// holds its coordinator weakly and calls these on the main thread, while the key-down waits.
class AcceptanceTapCoordinating {
public:
    virtual ~AcceptanceTapCoordinating() = default;

    // Whether an accept shortcut may act now; only then does the tap swallow the key.
    virtual bool canAcceptSuggestion() = 0;
    // Accepts the next word, phrase or the whole suggestion; true when the key was consumed.
    virtual bool handleAcceptKey(ShortcutType shortcut) = 0;
    // A screenshot chord (Command-Shift-3, 4 or 5) is on its way to the system.
    virtual void holdForScreenshotShortcut() = 0;
    // Any other key-down, with what it does to the field; the key then reaches the field.
    virtual void handlePassThroughKey(const KeystrokeEditAction& action) = 0;

protected:
    AcceptanceTapCoordinating() = default;
    AcceptanceTapCoordinating(const AcceptanceTapCoordinating&) = default;
    AcceptanceTapCoordinating& operator=(const AcceptanceTapCoordinating&) = default;
};

}  // namespace quillora
