#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// One key-down seen by the input monitor, as handed to the suggestion coordinator.
struct CapturedInputEvent {
    // What the key means for a visible suggestion; the input monitor decides. Identified by
    // the case name.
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
    // The text the key produced, whole (UTF-8 of the event's UTF-16 units).
    std::string characters{};
    // The event's modifier flags, unmasked.
    uint64_t flags = 0;
    // When the key went down, on the main executor's uptime clock; empty when unknown.
    std::optional<double> pressedAt{};

    bool operator==(const CapturedInputEvent&) const = default;
};

template <>
inline constexpr std::array<CapturedInputEvent::Kind, 8> allCases<CapturedInputEvent::Kind>{
    CapturedInputEvent::Kind::acceptance,     CapturedInputEvent::Kind::phraseAcceptance,
    CapturedInputEvent::Kind::fullAcceptance, CapturedInputEvent::Kind::textMutation,
    CapturedInputEvent::Kind::navigation,     CapturedInputEvent::Kind::shortcutMutation,
    CapturedInputEvent::Kind::dismissal,      CapturedInputEvent::Kind::other,
};

constexpr std::string_view toRawValue(CapturedInputEvent::Kind kind)
{
    using Kind = CapturedInputEvent::Kind;
    switch (kind) {
    case Kind::acceptance: return "acceptance";
    case Kind::phraseAcceptance: return "phraseAcceptance";
    case Kind::fullAcceptance: return "fullAcceptance";
    case Kind::textMutation: return "textMutation";
    case Kind::navigation: return "navigation";
    case Kind::shortcutMutation: return "shortcutMutation";
    case Kind::dismissal: return "dismissal";
    case Kind::other: return "other";
    }
    return {};
}

}  // namespace quillora
