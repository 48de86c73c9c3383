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
    // Whether the coordinator would keep an accept shortcut pressed now from the application:
    // one it accepts, and one it keeps without inserting at once (pressed at ghost text it
    // cannot use as it stands, or right after the last chunk of a suggestion). Desktops that
    // decide a held key's press before the taps see it ask this ahead.
    virtual bool keepsAcceptKey() { return canAcceptSuggestion(); }
    // Accepts the next word, phrase or the whole suggestion; true when the key was consumed.
    virtual bool handleAcceptKey(ShortcutType shortcut) = 0;
    // A screenshot chord (Command-Shift-3, 4 or 5) is on its way to the system.
    virtual void holdForScreenshotShortcut() = 0;
    // Any other key-down, with what it does to the field; the key then reaches the field.
    virtual void handlePassThroughKey(const KeystrokeEditAction& action) = 0;
    // A mouse button went down (a click, the start of a drag), on its way to wherever the
    // pointer is: input newer than anything on the screen.
    virtual void handlePointerPress() {}

protected:
    AcceptanceTapCoordinating() = default;
    AcceptanceTapCoordinating(const AcceptanceTapCoordinating&) = default;
    AcceptanceTapCoordinating& operator=(const AcceptanceTapCoordinating&) = default;
};

}  // namespace quillora
