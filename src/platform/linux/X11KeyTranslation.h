#pragma once

#include "foundation/Subscription.h"
#include "platform/KeyTranslationTable.h"
#include "platform/ModifierFlags.h"
#include "platform/linux/X11XkbReads.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

struct _XkbMapNotifyEvent;

namespace quillora::platform {

class X11Display;

// Translates the keys of an X display with its current XKB key map: the keysym of a key at a
// group and shift level goes through KeyTranslationTable, and the opposite direction finds the
// X key that types a key code in the current group. Follows key-map changes (setxkbmap, a new
// keyboard, a key code lent to a character for a moment) as the display delivers them, reading
// the new map within the display's reply limit (or leaving it to a notice handler, which may
// read it off the main thread); when the server does not answer in time, the map before serves
// until the server answers again.
//
// Main thread only. The display must outlive it.
class X11KeyTranslation {
public:
    // An X key code with the core modifier state to press with it.
    struct XKey {
        std::uint32_t keyCode = 0;
        std::uint32_t state = 0;

        bool operator==(const XKey&) const = default;
    };

    explicit X11KeyTranslation(X11Display& display);
    ~X11KeyTranslation();
    X11KeyTranslation(const X11KeyTranslation&) = delete;
    X11KeyTranslation& operator=(const X11KeyTranslation&) = delete;

    // The key at `xKeyCode` with the core modifier state `state` in XKB group `group`.
    std::optional<KeyTranslationTable::Key> translate(std::uint32_t xKeyCode, std::uint32_t state,
                                                      std::uint32_t group) const;
    // The same in the keyboard's current group.
    std::optional<KeyTranslationTable::Key> translate(std::uint32_t xKeyCode, std::uint32_t state) const;
    // The keysym of the key at `group` and the level `state` selects; 0 when it has none.
    std::uint32_t keysym(std::uint32_t xKeyCode, std::uint32_t state, std::uint32_t group) const;

    // The X key and modifiers that give the key code with the flags' shortcut modifiers: the
    // key that types its keysym in the current group, else in the first (Latin) group, else
    // the key at its US place.
    std::optional<XKey> xKey(std::uint16_t keyCode, ModifierFlags flags) const;

    // The key codes of the key map, lowest and highest; {0, 0} without one.
    std::pair<std::uint32_t, std::uint32_t> keyCodeRange() const;

    // The keyboard's effective group and its locked modifiers now, as the server last told.
    std::uint32_t currentGroup() const { return group_; }
    std::uint32_t lockedModifiers() const { return lockedModifiers_; }
    // Reads the key map again, waiting the display's reply limit at most; a map the server did
    // not give in time is read at its next use once the server answers.
    void reloadKeymap();
    // Translates with `keymap` from now on (read elsewhere, off the main thread).
    void replaceKeymap(XkbKeyboardMap keymap);

    // The key codes whose keysyms a key-map notice changed, first and last; none for a new
    // keyboard, or a change beyond keys (key types, modifiers).
    using KeymapNotice = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    // Hands every key-map notice to `handler` instead of reading the key map again at once: for
    // a user that knows of changes it made itself, or reads the map off the main thread. Null
    // reads it again at each notice.
    void setKeymapNoticeHandler(std::function<void(const KeymapNotice&)> handler)
    {
        noticeHandler_ = std::move(handler);
    }
    // Counts the key maps read: it changes whenever a new key map the server told of has been
    // read (a layout set with setxkbmap tells only XKB clients, with no core MappingNotify).
    std::uint64_t keymapGeneration() const
    {
        (void)keymap();
        return keymapGeneration_;
    }

private:
    static KeymapNotice changedKeys(const _XkbMapNotifyEvent& notice);
    std::optional<std::uint32_t> findKey(std::uint32_t keysym, std::uint32_t group) const;
    // The key map, read again first when the last reading failed and the server answers now.
    const XkbKeyboardMap* keymap() const;
    void readStaleKeymap() const;

    X11Display& display_;
    mutable std::optional<XkbKeyboardMap> keymap_;
    mutable bool keymapStale_ = false;
    int xkbEventBase_ = 0;
    std::uint32_t group_ = 0;
    std::uint32_t lockedModifiers_ = 0;
    mutable std::uint64_t keymapGeneration_ = 0;
    foundation::Subscription events_;
    std::function<void(const KeymapNotice&)> noticeHandler_;
};

}  // namespace quillora::platform
