#include "platform/linux/X11KeyTranslation.h"

#include "platform/linux/X11Display.h"
#include "platform/linux/X11XkbReads.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace quillora::platform {

X11KeyTranslation::X11KeyTranslation(X11Display& display) : display_(display)
{
    Display* native = display_.native();
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (native && XkbQueryExtension(native, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        XkbSelectEvents(native, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        // The group and the locks follow the server's notices, so that no key translated on the
        // way of a keystroke asks the server.
        XkbSelectEventDetails(native, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask | XkbModifierLockMask,
                              XkbGroupStateMask | XkbModifierLockMask);
        events_ = display_.addEventHandler([this](const XEvent& event) {
            if (event.type == xkbEventBase_) {
                const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
                if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
                    if (noticeHandler_) {
                        noticeHandler_(xkb.any.xkb_type == XkbMapNotify ? changedKeys(xkb.map) : std::nullopt);
                    } else {
                        reloadKeymap();
                    }
                } else if (xkb.any.xkb_type == XkbStateNotify) {
                    group_ = static_cast<std::uint32_t>(xkb.state.group);
                    lockedModifiers_ = xkb.state.locked_mods;
                }
            }
        });
        if (const std::optional<XkbKeyboardState> state = readXkbKeyboardState(display_)) {
            group_ = state->group;
            lockedModifiers_ = state->lockedModifiers;
        }
    }
    reloadKeymap();
}

X11KeyTranslation::KeymapNotice X11KeyTranslation::changedKeys(const XkbMapNotifyEvent& notice)
{
    if (notice.num_types > 0 || (notice.changed & (XkbKeyTypesMask | XkbVirtualModsMask)) != 0) {
        return std::nullopt;
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> keys;
    const auto add = [&](unsigned int first, unsigned int count) {
        if (count == 0) {
            return;
        }
        const std::uint32_t last = first + count - 1;
        keys = keys ? std::pair{std::min<std::uint32_t>(keys->first, first), std::max(keys->second, last)}
                    : std::pair<std::uint32_t, std::uint32_t>{first, last};
    };
    add(notice.first_key_sym, notice.num_key_syms);
    add(notice.first_key_act, notice.num_key_acts);
    add(notice.first_key_behavior, notice.num_key_behaviors);
    add(notice.first_key_explicit, notice.num_key_explicit);
    add(notice.first_modmap_key, notice.num_modmap_keys);
    add(notice.first_vmodmap_key, notice.num_vmodmap_keys);
    return keys;
}

void X11KeyTranslation::replaceKeymap(XkbKeyboardMap keymap)
{
    keymap_ = std::move(keymap);
    keymapStale_ = false;
    ++keymapGeneration_;
}

X11KeyTranslation::~X11KeyTranslation() { events_.cancel(); }

void X11KeyTranslation::reloadKeymap()
{
    keymapStale_ = true;
    readStaleKeymap();
}

const XkbKeyboardMap* X11KeyTranslation::keymap() const
{
    // A key map the server did not give in time is asked for again at its next use once the
    // server answers again; until then the one before serves.
    if (keymapStale_ && display_.isResponsive()) {
        readStaleKeymap();
    }
    return keymap_ ? &*keymap_ : nullptr;
}

void X11KeyTranslation::readStaleKeymap() const
{
    if (!display_.isConnected()) {
        return;
    }
    if (std::optional<XkbKeyboardMap> read = readXkbKeyboardMap(display_)) {
        keymap_ = std::move(read);
        keymapStale_ = false;
        ++keymapGeneration_;
    }
}

std::pair<std::uint32_t, std::uint32_t> X11KeyTranslation::keyCodeRange() const
{
    const XkbKeyboardMap* map = keymap();
    if (map == nullptr) {
        return {0, 0};
    }
    return {map->minKeyCode, map->maxKeyCode};
}

std::uint32_t X11KeyTranslation::keysym(std::uint32_t xKeyCode, std::uint32_t state, std::uint32_t group) const
{
    const XkbKeyboardMap* map = keymap();
    if (map == nullptr) {
        return 0;
    }
    // Control and Alt choose no level: the text is the key's without their transformation.
    const unsigned int levelState = state & (ShiftMask | LockMask | Mod2Mask | Mod5Mask);
    return map->keysym(xKeyCode, XkbBuildCoreState(levelState, group));
}

std::optional<KeyTranslationTable::Key> X11KeyTranslation::translate(std::uint32_t xKeyCode, std::uint32_t state,
                                                                     std::uint32_t group) const
{
    return KeyTranslationTable::translate(xKeyCode, keysym(xKeyCode, state, group), state);
}

std::optional<KeyTranslationTable::Key> X11KeyTranslation::translate(std::uint32_t xKeyCode, std::uint32_t state) const
{
    return translate(xKeyCode, state, currentGroup());
}

std::optional<std::uint32_t> X11KeyTranslation::findKey(std::uint32_t wanted, std::uint32_t group) const
{
    const auto [lowest, highest] = keyCodeRange();
    if (lowest == 0) {
        return std::nullopt;
    }
    for (std::uint32_t code = lowest; code <= highest; ++code) {
        // The first level only: shortcuts name the unshifted key.
        if (keysym(code, 0, group) == wanted) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<X11KeyTranslation::XKey> X11KeyTranslation::xKey(std::uint16_t keyCode, ModifierFlags flags) const
{
    const std::uint32_t state = KeyTranslationTable::xState(flags);
    if (const std::optional<std::uint32_t> wanted = KeyTranslationTable::keysym(keyCode)) {
        for (const std::uint32_t group : {currentGroup(), 0U}) {
            if (const std::optional<std::uint32_t> code = findKey(*wanted, group)) {
                return XKey{*code, state};
            }
        }
    }
    if (const std::optional<std::uint32_t> code = KeyTranslationTable::usXKeyCode(keyCode)) {
        return XKey{*code, state};
    }
    return std::nullopt;
}

}  // namespace quillora::platform
