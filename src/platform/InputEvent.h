#pragma once

#include "foundation/Geometry.h"
#include "platform/ModifierFlags.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillora::platform {

// The kinds of events that event taps see. Their numbers are fixed because event masks are
// built from them (eventMaskBit). The two tap-disabled kinds are notices to one tap, never
// events of the stream.
enum class InputEventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    keyDown = 10,
    keyUp = 11,
    otherMouseDown = 25,
    otherMouseUp = 26,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// A set of event types: bit n stands for the type numbered n.
using EventMask = std::uint64_t;

constexpr EventMask eventMaskBit(InputEventType type)
{
    const auto number = static_cast<std::uint32_t>(type);
    return number < 64 ? EventMask{1} << number : 0;
}

namespace eventMask {
inline constexpr EventMask keyDown = eventMaskBit(InputEventType::keyDown);
inline constexpr EventMask keyDownAndUp = keyDown | eventMaskBit(InputEventType::keyUp);
inline constexpr EventMask leftAndRightMouseDown = eventMaskBit(InputEventType::leftMouseDown) |
                                                   eventMaskBit(InputEventType::rightMouseDown);
}  // namespace eventMask

// One keyboard or mouse event, as taps see it and as a program posts it.
struct InputEvent {
    InputEventType type = InputEventType::keyDown;
    // The virtual key code of a key event.
    std::uint16_t keyCode = 0;
    ModifierFlags flags = 0;
    // The text the key types, as UTF-16 units; empty when it types none.
    std::u16string characters;
    // The event source's user-data field: 0 for the user's own events; a program tags the
    // events it posts here.
    std::int64_t sourceUserData = 0;
    // Where a mouse event happened, in top-left global points (origin at the top left of the
    // primary display, y growing downwards).
    foundation::Point location;
    // Unique per event in the stream and the same in every tap that sees it; 0 until the
    // event enters the stream.
    std::uint64_t serial = 0;
    // When the key went down, on the main executor's uptime clock; empty when the source
    // cannot tell. An event handled late says here how late.
    std::optional<double> pressedAt;
    // The application has the event already (a desktop that can only hold back some keys did
    // not hold this one): a filtering tap that swallows it takes nothing away, so a tap acts
    // on it only as the application's key.
    bool reachedApplication = false;
    // A held key taken from the application that keys typed after it reached first: acting on
    // it now would put its effect after theirs, so a tap that swallows it does nothing else.
    bool overtaken = false;

    // At most the first `maximumLength` units of `characters`.
    std::u16string unicodeString(std::size_t maximumLength) const { return characters.substr(0, maximumLength); }

    bool operator==(const InputEvent&) const = default;
};

}  // namespace quillora::platform
