#pragma once

#include "platform/EventTaps.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillora::platform {

// The session taps of one event stream and the way an event passes them, for the event-tap
// implementations: the tap created last sees an event first; a tap is skipped while it is
// disabled or detached, or when its mask lacks the event's type; a listen-only tap's answer
// is ignored; a filtering tap may change what the event carries, or swallow it so that no
// later tap sees it.
//
// Main thread only.
class EventTapChain {
public:
    EventTapChain();
    ~EventTapChain();
    EventTapChain(const EventTapChain&) = delete;
    EventTapChain& operator=(const EventTapChain&) = delete;

    // A new tap at the head, enabled and detached.
    std::unique_ptr<EventTap> add(EventMask mask, EventTapOptions options, EventTaps::Callback callback);
    // Runs the event through the taps: what reaches the applications, none when swallowed.
    std::optional<InputEvent> deliver(const InputEvent& event);
    // The live taps, the one that sees events first first.
    std::vector<EventTap*> taps() const;
    // Disables a live tap and answers a job that gives it one notice of `reason` if it is
    // still attached then; throws std::invalid_argument for a tap of another chain.
    std::function<void()> disable(EventTap& tap, InputEventType reason);

private:
    struct State;
    class Tap;

    std::shared_ptr<State> state_;
};

}  // namespace quillora::platform
