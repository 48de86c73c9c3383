#pragma once

// What the two key taps share about their event-tap callback.

#include <memory>
#include <optional>
#include <utility>

#include "platform/EventTaps.h"
#include "platform/InputEvent.h"

namespace quillora {

// Whether the event is the system's notice that it disabled a tap.
constexpr bool isTapDisabledNotice(platform::InputEventType type)
{
    return type == platform::InputEventType::tapDisabledByTimeout ||
           type == platform::InputEventType::tapDisabledByUserInput;
}

// A filtering session tap for `mask` whose callback hands each event to `owner->handle`
// while the owner lives, holding it for the call, and passes every event unchanged once it
// is gone. None when the tap cannot be made.
template <class Owner>
std::unique_ptr<platform::EventTap> createKeyTap(platform::EventTaps& eventTaps, platform::EventMask mask,
                                                 std::weak_ptr<Owner> owner)
{
    return eventTaps.createSessionTap(
        mask, platform::EventTapOptions::filtering,
        [owner = std::move(owner)](platform::InputEventType type, const platform::InputEvent& event) {
            const std::shared_ptr<Owner> self = owner.lock();
            return self ? self->handle(type, event) : std::optional(event);
        });
}

}  // namespace quillora
