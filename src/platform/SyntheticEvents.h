#pragma once

#include "foundation/Polymorphic.h"
#include "platform/InputEvent.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillora::platform {

// Keyboard events that this program makes and posts as if they were typed.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that type into other applications.
//
// Contract: main thread only. A posted event is queued: it is delivered later, on the main
// loop, in posting order and behind the events queued before it, through every event tap
// (like a typed key) and then to the frontmost application.
class SyntheticEvents : public foundation::Polymorphic {
public:
    // A keyboard event without an event source: the key-down or key-up of a virtual key,
    // carrying the characters that key types without modifiers, no flags and user data 0;
    // none when it cannot be made. Its fields may be changed before it is posted.
    virtual std::optional<InputEvent> createKeyboardEvent(std::uint16_t virtualKey, bool keyDown) = 0;
    // Posts the event at the place where hardware events enter the system.
    virtual void post(const InputEvent& event) = 0;
    // Whether keys the user typed, or mouse buttons pressed, after the last key the program
    // handled (the one being handled, when one is) have gone to the applications already: what
    // is posted now would land after keys the program has not taken into account, or where a
    // click moved the focus.
    virtual bool keysTypedSinceHandledKey() const { return false; }
    // Posts the events in order, unless keys typed since the handled key have gone to the
    // applications by the moment the events would go out: then none is posted, and false is
    // returned. Checked that late, a key typed while the text is being made cannot come between
    // the handled key and the text.
    virtual bool postUnlessKeysTyped(const std::vector<InputEvent>& events)
    {
        if (keysTypedSinceHandledKey()) {
            return false;
        }
        for (const InputEvent& event : events) {
            post(event);
        }
        return true;
    }
};

}  // namespace quillora::platform
