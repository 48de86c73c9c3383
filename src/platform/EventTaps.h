#pragma once

#include "foundation/Polymorphic.h"
#include "foundation/Published.h"
#include "platform/InputEvent.h"
#include "platform/ModifierFlags.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillora::platform {

// One event tap. It takes part in delivery while it is enabled and attached to the main
// loop; it starts enabled and detached. Destroying it takes it out of delivery for good.
//
// Contract: main thread only.
class EventTap : public foundation::Polymorphic {
public:
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Starts and stops delivery through the main executor.
    virtual void attachToMainLoop() = 0;
    virtual void detachFromMainLoop() = 0;
};

// What a tap may do with the events it sees.
enum class EventTapOptions {
    // Sees each event before later taps and the applications, and may swallow it.
    filtering,
    // Only looks: the callback's answer is ignored.
    listenOnly,
};

// A key with the shortcut modifiers (Shift, Control, Option, Command) held with it, as an
// accept shortcut names it.
struct KeyChord {
    std::uint16_t keyCode = 0;
    ModifierFlags modifiers = 0;

    // Only the four shortcut modifiers count.
    static KeyChord of(std::uint16_t keyCode, ModifierFlags flags)
    {
        return {keyCode, flags & modifierFlag::shortcutModifiers};
    }

    auto operator<=>(const KeyChord&) const = default;
};

// The event taps of the user's session, and the access to listen to the keyboard that key
// taps need (the Input Monitoring permission).
//
// Every tap is a session tap inserted at the head: the tap created last sees an event first.
// An event passes the taps one after the other; a filtering tap that swallows it ends its
// way, so that no later tap and no application receives it. When the system disables a tap
// (its callback was too slow, or by user input) the callback gets one notice of that type
// and the tap sees nothing more until it is enabled again.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that watch the keyboard and the mouse.
//
// Contract: main thread only; callbacks run on the main loop, one event at a time.
class EventTaps : public foundation::Polymorphic {
public:
    // Gets the event's type (or a tap-disabled notice) and the event, and answers the event
    // to pass on (the same or a changed one) or nothing to swallow it.
    using Callback = std::function<std::optional<InputEvent>(InputEventType type, const InputEvent& event)>;

    // A session tap at the head for the event types of `mask`; none when it cannot be made
    // (a tap for key events needs listen-event access).
    virtual std::unique_ptr<EventTap> createSessionTap(EventMask mask, EventTapOptions options, Callback callback) = 0;

    // Whether this process may listen to the keyboard; asks nothing of the user.
    virtual bool preflightListenEventAccess() = 0;
    // The same, asking the system to prompt the user when access is missing.
    virtual bool requestListenEventAccess() = 0;

    // Holds the key-downs of these chords (and of no others held before) back from the
    // applications until the filtering taps have answered them, for desktops whose taps only
    // listen unless told which keys to hold. Answers the chords that could not be held
    // because another program holds them.
    virtual std::vector<KeyChord> holdKeyChords(const std::vector<KeyChord>& chords) = 0;
    // Finds which of these chords another program holds, holding none of them.
    virtual std::vector<KeyChord> probeKeyChords(const std::vector<KeyChord>& chords) = 0;

    // Delivers the events that have come and wait for the main loop, now; nothing while an
    // event is being delivered. Desktops whose events reach the taps as they happen have none.
    virtual void deliverPendingEvents() {}
    // Tells such a desktop the readiness now, as soon as what it depends on changed (a ghost
    // shown or hidden), rather than at the main loop's next turn.
    virtual void publishHeldChordReadiness() {}

    // Whether the filtering taps would swallow a held chord's press now. A desktop whose
    // keyboard would wait for the main thread to answer a held press asks this ahead instead,
    // between events, and decides the press from the last answer; the taps then see the press
    // as decided (a swallowed one that no tap swallows after all is typed again, a passed one
    // comes marked reachedApplication). Without it every held press passes.
    void setHeldChordReadiness(std::function<bool(KeyChord)> willSwallow)
    {
        heldChordReadiness_ = std::move(willSwallow);
    }
    // The readiness for a chord now; false without one.
    bool heldChordReady(KeyChord chord) const { return heldChordReadiness_ && heldChordReadiness_(chord); }

    // The chords that another program holds, sorted: for each chord, what its last hold or
    // probe found.
    const foundation::Published<std::vector<KeyChord>>& takenKeyChords() const { return takenKeyChords_; }

protected:
    // Brings the taken chords up to date after a hold or probe of `tried` found `taken`.
    void noteTakenKeyChords(const std::vector<KeyChord>& tried, const std::vector<KeyChord>& taken);

private:
    foundation::Published<std::vector<KeyChord>> takenKeyChords_;
    std::function<bool(KeyChord)> heldChordReadiness_;
};

}  // namespace quillora::platform
