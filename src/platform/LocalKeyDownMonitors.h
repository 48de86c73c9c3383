#pragma once

#include "foundation/Polymorphic.h"
#include "platform/ModifierFlags.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillora::platform {

// A key-down delivered to this application, in the program's key codes and modifier flags.
struct LocalKeyDown {
    std::uint16_t keyCode = 0;
    ModifierFlags modifierFlags = 0;
    // What the key types with Shift but no other modifier; none for a key that types nothing.
    std::optional<std::string> charactersIgnoringModifiers;

    bool operator==(const LocalKeyDown&) const = default;
};

// What a monitor does with a key-down: let it go on to the focused control, or swallow it.
enum class KeyEventDisposition { pass, swallow };

// Watchers of the key-downs that reach this application's own windows, before its controls
// (and their focus navigation) see them. Keys typed into other applications never reach them.
//
// Contract: main thread only; a handler may remove its own monitor while it runs.
class LocalKeyDownMonitors : public foundation::Polymorphic {
public:
    using Token = std::uint64_t;
    using Handler = std::function<KeyEventDisposition(const LocalKeyDown& keyDown)>;

    // None when no monitor can be installed.
    virtual std::optional<Token> addLocalKeyDownMonitor(Handler handler) = 0;
    virtual void removeMonitor(Token token) = 0;
};

}  // namespace quillora::platform
