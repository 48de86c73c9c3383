#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace quillora::platform {

class X11Display;

// The key map of the core keyboard as XKB gives it: each key's groups and shift levels with
// their keysyms, and the key types that choose a level from the modifiers.
struct XkbKeyboardMap {
    struct LevelEntry {
        bool active = false;
        // The modifiers (of the type's mask) that select the level.
        std::uint8_t modifiers = 0;
        std::uint8_t level = 0;
    };
    struct KeyType {
        // The modifiers that count for the type.
        std::uint8_t modifiers = 0;
        std::vector<LevelEntry> entries;
    };
    struct Key {
        std::array<std::uint8_t, 4> typeIndex{};
        // The number of groups in the low four bits; what an out-of-range group does above.
        std::uint8_t groupInfo = 0;
        std::uint8_t width = 0;
        // `width` keysyms per group.
        std::vector<std::uint32_t> keysyms;
    };

    std::uint32_t minKeyCode = 0;
    std::uint32_t maxKeyCode = 0;
    std::vector<KeyType> types;
    // From minKeyCode on.
    std::vector<Key> keys;

    // The keysym of a key at the level that a core state's modifiers choose in the group that
    // its bits 13 and 14 hold (XkbTranslateKeyCode's rule); 0 for none.
    std::uint32_t keysym(std::uint32_t xKeyCode, std::uint32_t coreState) const;
};

// How the server repeats held keys (milliseconds), and which keys repeat (one bit per X key
// code).
struct XkbRepeatControls {
    bool enabled = false;
    unsigned int delay = 0;
    unsigned int interval = 0;
    std::vector<std::uint8_t> perKey;
};

// The core keyboard's modifiers and group now.
struct XkbKeyboardState {
    std::uint32_t modifiers = 0;
    std::uint32_t lockedModifiers = 0;
    std::uint32_t group = 0;
};

// Reads of XKB's state of the core keyboard through the display's XCB side, each waiting the
// display's reply limit at most, where Xlib's XkbGetMap, XkbGetControls and XkbGetState wait
// for the server without a bound. None when the server did not answer in time, refused, or
// lacks XKB. The display's Xlib side must have set XKB up for the connection (XkbQueryExtension).
std::optional<XkbKeyboardMap> readXkbKeyboardMap(X11Display& display);
std::optional<XkbRepeatControls> readXkbRepeatControls(X11Display& display);
std::optional<XkbKeyboardState> readXkbKeyboardState(X11Display& display);

// For a thread of its own that may wait, on a connection of its own (xcb_connect): sets XKB up
// for the connection (false when the server lacks it), then reads the key map as above, each
// waiting for the server as long as it takes.
bool useXkb(xcb_connection_t* connection);
std::optional<XkbKeyboardMap> readXkbKeyboardMapWaiting(xcb_connection_t* connection);

}  // namespace quillora::platform
