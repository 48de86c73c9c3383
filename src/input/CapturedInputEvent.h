#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// One key-down seen by the input monitor, as handed to the suggestion coordinator.
struct CapturedInputEvent {
    // What the key means for a visible suggestion; the input monitor decides.
    enum class Kind {
        acceptance,
        phraseAcceptance,
        fullAcceptance,
        textMutation,
        navigation,
        shortcutMutation,
        dismissal,
        other,
    };

    Kind kind = Kind::other;
    // The virtual key code.
    uint16_t keyCode = 0;
    // The text the key produced.
    std::string characters{};
    // The event's modifier flags, unmasked.
    uint64_t flags = 0;

    bool operator==(const CapturedInputEvent&) const = default;
};

}  // namespace quillora
