#include "platform/linux/XTestSyntheticEvents.h"

#include "foundation/Utf8.h"
#include "platform/KeyCodes.h"
#include "platform/KeyTranslationTable.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11KeyTranslation.h"

#include <algorithm>
#include <limits>
#include <utility>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

namespace quillora::platform {

namespace {

// The core modifiers that only lock (Caps Lock, Num Lock): never released around posted keys.
constexpr std::uint32_t lockModifierIndexes = (1U << LockMapIndex) | (1U << Mod2MapIndex);

// The one scalar a key's characters make, 0 when they make none or several.
char32_t onlyScalar(const std::u16string& characters)
{
    if (characters.size() == 1 && (characters[0] < 0xd800 || characters[0] > 0xdfff)) {
        return characters[0];
    }
    if (characters.size() == 2 && characters[0] >= 0xd800 && characters[0] <= 0xdbff && characters[1] >= 0xdc00 &&
        characters[1] <= 0xdfff) {
        return 0x10000 + ((characters[0] - 0xd800) << 10) + (characters[1] - 0xdc00);
    }
    return 0;
}

// The keysym that stands for a character: Latin-1 keysyms are their characters, the others
// are the Unicode keysyms.
KeySym keysymOf(char32_t character)
{
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) {
        return character;
    }
    return 0x01000000 | character;
}

// Key 0 carrying a string without shortcut modifiers types the string; with them it is the A
// key (Command-A selects all).
bool isText(const InputEvent& event)
{
    constexpr ModifierFlags shortcuts = modifierFlag::command | modifierFlag::control | modifierFlag::option;
    return event.keyCode == keyCode::a && !event.characters.empty() && (event.flags & shortcuts) == 0;
}

bool isDown(const std::array<std::uint8_t, 32>& keys, std::uint32_t xKeyCode)
{
    return xKeyCode < 256 && (keys[xKeyCode / 8] & (1U << (xKeyCode % 8))) != 0;
}

void setDown(std::array<std::uint8_t, 32>& keys, std::uint32_t xKeyCode, bool down)
{
    if (xKeyCode >= 256) {
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1U << (xKeyCode % 8));
    keys[xKeyCode / 8] = down ? (keys[xKeyCode / 8] | bit) : (keys[xKeyCode / 8] & ~bit);
}

}  // namespace

XTestSyntheticEvents::XTestSyntheticEvents(foundation::MainExecutor& executor, X11EventTaps& taps,
                                           const char* displayName)
    : executor_(executor), taps_(taps)
{
    try {
        display_ = std::make_unique<X11Display>(displayName);
    } catch (const X11DisplayError&) {
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    available_ = XTestQueryExtension(display_->native(), &eventBase, &errorBase, &major, &minor) != 0;
    if (!available_) {
        return;
    }
    translation_ = std::make_unique<X11KeyTranslation>(*display_);
    keymapReader_ = std::make_unique<X11KeymapReader>(executor_, displayName);
    translation_->setKeymapNoticeHandler([this](const X11KeyTranslation::KeymapNotice& keys) { keymapNotice(keys); });
    // A client answers a ping on the root window, to those that follow its children (GTK) or
    // the root window itself (Qt).
    display_->selectEvents(display_->rootWindow(), SubstructureNotifyMask | StructureNotifyMask);
    mappingEvents_ = display_->addEventHandler([this](const XEvent& event) {
        if (event.type == ClientMessage) {
            pong(event);
            return;
        }
        if (event.type == DestroyNotify) {
            windowGone(event.xdestroywindow.window);
            return;
        }
        if (event.type != MappingNotify) {
            return;
        }
        const XMappingEvent& notice = event.xmapping;
        // Lending a code changes the map as this object already knows it.
        if (notice.request == MappingPointer ||
            (notice.request == MappingKeyboard && notice.count > 0 &&
             ownCodes(static_cast<std::uint32_t>(notice.first_keycode),
                      static_cast<std::uint32_t>(notice.first_keycode + notice.count - 1)))) {
            return;
        }
        mappingStale_ = true;
    });
    taps_.setPostedKeys(this);
}

XTestSyntheticEvents::~XTestSyntheticEvents()
{
    *alive_ = false;
    ledgerCheck_.cancel();
    giveBack_.cancel();
    lendRetry_.cancel();
    keymapWait_.cancel();
    askRetry_.cancel();
    if (!available_) {
        return;
    }
    taps_.setPostedKeys(nullptr);
    if (display_->isConnected()) {
        std::map<std::uint32_t, SpareKeyCodes::Keysyms> none;
        for (const std::uint32_t code : spareCodes_.lentCodes()) {
            none[code] = {NoSymbol, NoSymbol};
        }
        mapCodes(none, nullptr);
        XFlush(display_->native());
    }
}

std::optional<InputEvent> XTestSyntheticEvents::createKeyboardEvent(std::uint16_t virtualKey, bool keyDown)
{
    foundation::assertMainThread();
    if (!available_) {
        return std::nullopt;
    }
    InputEvent event;
    event.type = keyDown ? InputEventType::keyDown : InputEventType::keyUp;
    event.keyCode = virtualKey;
    if (const std::optional<std::uint32_t> keysym = KeyTranslationTable::keysym(virtualKey)) {
        event.characters = KeyTranslationTable::characters(*keysym);
    }
    return event;
}

void XTestSyntheticEvents::post(const InputEvent& event)
{
    foundation::assertMainThread();
    if (!available_) {
        return;
    }
    queue_.push_back({event, false});
    if (taps_.isDelivering()) {
        // Posted for a key the taps hand over (an accept's text): out before the next key.
        flushScheduled_ = true;
        flush(false);
        return;
    }
    if (!taps_.inputWaiting()) {
        // Nothing waits that the taps would hand to anyone (an accept carried out when its
        // suggestion came, with every key handled): catching up only reads the keyboard's state,
        // and the text goes out at once, before the user's next key.
        flushScheduled_ = true;
        flush(true);
        return;
    }
    scheduleFlush();
}

bool XTestSyntheticEvents::keysTypedSinceHandledKey() const
{
    // Outside a key's delivery (an accept carried out when its suggestion came), any key event
    // still to handle counts, a release too: the text goes out once the taps have caught up
    // with those, after any press among them.
    return available_ && (taps_.isDelivering() ? taps_.keysWaiting() : taps_.keyEventsWaiting());
}

bool XTestSyntheticEvents::postUnlessKeysTyped(const std::vector<InputEvent>& events)
{
    foundation::assertMainThread();
    if (!available_ || !taps_.isDelivering() || !queue_.empty() || !ledger_.empty()) {
        // Behind keys of this program's still on their way, or for an accept carried out later:
        // the keys that came meanwhile cannot be told from the program's own, and those are
        // looked for before anything is queued.
        return SyntheticEvents::postUnlessKeysTyped(events);
    }
    // For a key being delivered the text goes out at once, and the last look for newer keys is
    // taken right before it does, once everything is ready to send.
    for (const InputEvent& event : events) {
        queue_.push_back({event, false});
    }
    checkBeforeSending_ = true;
    dropped_ = false;
    flushScheduled_ = true;
    flush(false);
    checkBeforeSending_ = false;
    return !std::exchange(dropped_, false);
}

bool XTestSyntheticEvents::userKeysArrived()
{
    // Once the server answered a request sent now, every key it handled before that request has
    // been reported to this connection: a key that reached the application first is among them.
    (void)display_->await(xcb_get_input_focus(display_->connection()), xcb_get_input_focus_reply);
    return taps_.userInputWaiting();
}

void XTestSyntheticEvents::repost(const InputEvent& keyDown)
{
    if (!available_) {
        return;
    }
    queue_.push_back({keyDown, true});
    flushScheduled_ = true;
    flush(false);
}

void XTestSyntheticEvents::scheduleFlush()
{
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    executor_.post([this, alive = alive_] {
        if (*alive) {
            flush(true);
        }
    });
}

void XTestSyntheticEvents::sendPosted()
{
    // The taps have handled every key before the one they hand over now, and the keys after it
    // must not be handled before what was posted for it goes out.
    if (flushScheduled_ && !flushing_) {
        flush(false);
    }
}

void XTestSyntheticEvents::flush(bool catchUp)
{
    flushScheduled_ = false;
    if (!display_->isConnected()) {
        queue_.clear();
        return;
    }
    if (queue_.empty() || flushing_) {
        return;
    }
    flushing_ = true;
    struct EndFlush {
        bool& flag;
        ~EndFlush() { flag = false; }
    } endFlush{flushing_};
    if (catchUp) {
        // What the server has already reported tells which modifiers the user holds and locked.
        taps_.deliverPendingEvents();
        display_->dispatchPendingEvents();
        if (queue_.empty()) {
            return;
        }
    }
    if (keymapReader_->isReading() && executor_.uptime() < keymapReadUntil_) {
        // A new layout: its keys type the text once its map is known (the read schedules the
        // flush), or a moment later with the map known so far.
        keymapWait_.cancel();
        keymapWait_ = executor_.runAfter(keymapReadUntil_ - executor_.uptime(), [this, alive = alive_] {
            if (*alive) {
                scheduleFlush();
            }
        });
        return;
    }
    Keyboard keyboard = readKeyboard();
    // The server takes no other client's requests while the keys go out: another program's
    // posted key (a second typing tool, a remote desktop's keyboard, the user's keys typed
    // through one) would otherwise land in the middle of the text when the server turns to
    // that client between two of these requests, as it does when it is busy. The last look
    // for the user's keys is taken under the grab, so none can come between it and the text.
    if (!sendUnderServerGrab(keyboard)) {
        return;
    }
    scheduleLedgerCheck();
}

bool XTestSyntheticEvents::sendUnderServerGrab(Keyboard& keyboard)
{
    // First told to the grabs: a held press that comes from now on, or that the last look
    // below counts as held, is taken, for the keys sent here wait behind it while it is held.
    taps_.publishHeldChordReadiness();
    Display* native = display_->native();
    XGrabServer(native);
    struct Ungrab {
        Display* display;
        ~Ungrab()
        {
            XUngrabServer(display);
            XFlush(display);
        }
    } ungrab{native};
    if (std::exchange(checkBeforeSending_, false) && userKeysArrived()) {
        queue_.clear();
        headProgress_ = 0;
        headCarried_ = false;
        dropped_ = true;
        return false;
    }
    while (!queue_.empty() && sendHead(keyboard)) {
        queue_.pop_front();
        headProgress_ = 0;
        headCarried_ = false;
    }
    return true;
}

void XTestSyntheticEvents::readMapping()
{
    // Asked of the server only at the start and after it told of a new mapping, never on the way
    // of a keystroke, and never for longer than the display's reply limit.
    xcb_connection_t* connection = display_->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto modifierReply = display_->await(xcb_get_modifier_mapping(connection), xcb_get_modifier_mapping_reply);
    const auto keysymReply = display_->await(
        xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                 static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        xcb_get_keyboard_mapping_reply);
    if (!modifierReply || !keysymReply) {
        return;
    }
    Mapping mapping;
    const xcb_keycode_t* modifierCodes = xcb_get_modifier_mapping_keycodes(modifierReply.get());
    const int perModifier = modifierReply->keycodes_per_modifier;
    for (int index = 0; index < 8; ++index) {
        for (int slot = 0; slot < perModifier; ++slot) {
            const auto code = static_cast<std::uint32_t>(modifierCodes[index * perModifier + slot]);
            if (code == 0) {
                continue;
            }
            if (mapping.modifierKeys[index] == 0) {
                mapping.modifierKeys[index] = code;
            }
            mapping.modifierOfKey.emplace(code, static_cast<std::uint32_t>(index));
        }
    }
    mapping.firstCode = setup->min_keycode;
    mapping.lastCode = setup->max_keycode;
    mapping.keysymsPerCode = keysymReply->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keysymReply.get());
    mapping.keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(keysymReply.get()));
    mapping_ = std::move(mapping);
    mappingStale_ = false;
    mappingKeymap_ = translation_->keymapGeneration();
}

XTestSyntheticEvents::Keyboard XTestSyntheticEvents::readKeyboard()
{
    // A new key map that only XKB told of (setxkbmap) also takes lent key codes back.
    if (mappingStale_ || mappingKeymap_ != translation_->keymapGeneration()) {
        readMapping();
    }
    Keyboard keyboard;
    keyboard.group = translation_->currentGroup();
    keyboard.lockedModifiers = translation_->lockedModifiers();
    keyboard.modifierKeys = mapping_.modifierKeys;
    keyboard.modifierOfKey = mapping_.modifierOfKey;
    keyboard.firstCode = mapping_.firstCode;
    keyboard.lastCode = mapping_.lastCode;
    keyboard.keysymsPerCode = mapping_.keysymsPerCode;
    keyboard.keysyms = mapping_.keysyms;
    keyboard.keysDown = taps_.keysDown();
    // The keys sent that have not come back yet leave the keyboard as they say: a Shift pressed
    // for a character on a shifted level is not the user's while the taps still see it down
    // (taking it for the user's would release it now and press it again for good), and a
    // modifier of the user's released around posted keys is up already.
    for (const Sent& sent : ledger_) {
        setDown(keyboard.keysDown, sent.xKeyCode, sent.down);
    }
    // The unshifted level first, so that a character on both levels needs no Shift.
    const auto [lowest, highest] = translation_->keyCodeRange();
    for (const std::uint32_t level : {0U, static_cast<std::uint32_t>(ShiftMask)}) {
        for (std::uint32_t code = lowest; code != 0 && code <= highest; ++code) {
            if (spareCodes_.wasLent(code)) {
                continue;
            }
            const std::uint32_t keysym = translation_->keysym(code, level | keyboard.lockedModifiers, keyboard.group);
            if (const char32_t character = onlyScalar(KeyTranslationTable::characters(keysym))) {
                keyboard.typing.emplace(character, Stroke{code, level, 0});
            }
        }
    }
    return keyboard;
}

unsigned long XTestSyntheticEvents::Keyboard::keysym(std::uint32_t code, int index) const
{
    if (code < firstCode || code > lastCode || index >= keysymsPerCode) {
        return NoSymbol;
    }
    return keysyms[(code - firstCode) * keysymsPerCode + index];
}

bool XTestSyntheticEvents::Keyboard::isSpare(std::uint32_t code) const
{
    if (code < firstCode || code > lastCode) {
        return false;
    }
    for (int index = 0; index < keysymsPerCode; ++index) {
        if (keysym(code, index) != NoSymbol) {
            return false;
        }
    }
    return true;
}

std::vector<XTestSyntheticEvents::Stroke> XTestSyntheticEvents::strokesOf(const InputEvent& event,
                                                                          const Keyboard& keyboard) const
{
    if (!isText(event)) {
        ModifierFlags flags = event.flags;
        // The clipboard holds plain text only, so pasting and matching the style are one.
        if (event.keyCode == keyCode::v && (flags & modifierFlag::command) != 0) {
            flags = modifierFlag::command;
        }
        const std::optional<X11KeyTranslation::XKey> key = translation_->xKey(event.keyCode, flags);
        return key ? std::vector{Stroke{key->keyCode, key->state, 0}} : std::vector<Stroke>{};
    }
    const std::u32string scalars = foundation::text::scalars(foundation::text::fromUtf16(event.characters));
    std::vector<Stroke> strokes;
    for (std::size_t index = headProgress_; index < scalars.size(); ++index) {
        char32_t character = scalars[index];
        if (character == U'\n') {
            // A line break is Return, once for "\r\n".
            if (index > 0 && scalars[index - 1] == U'\r') {
                strokes.push_back({});
                continue;
            }
            character = U'\r';
        }
        if (const auto typed = keyboard.typing.find(character); typed != keyboard.typing.end()) {
            strokes.push_back(typed->second);
        } else if (character >= 0x20 && (character < 0x7f || character > 0x9f)) {
            strokes.push_back({0, 0, character});
        } else {
            strokes.push_back({});
        }
    }
    return strokes;
}

bool XTestSyntheticEvents::sendHead(Keyboard& keyboard)
{
    const InputEvent event = queue_.front().event;
    const bool silent = queue_.front().silent;
    if (event.type != InputEventType::keyDown) {
        return true;
    }
    std::vector<Stroke> strokes = strokesOf(event, keyboard);
    // What goes through a spare key code: a character the layout lacks, a key the taps hold back.
    std::vector<std::optional<SpareKeyCodes::Keysyms>> spare(strokes.size());
    std::vector<SpareKeyCodes::Keysyms> wanted;
    for (std::size_t index = 0; index < strokes.size(); ++index) {
        const Stroke& stroke = strokes[index];
        if (stroke.spare != 0) {
            spare[index] = {keysymOf(stroke.spare), keysymOf(stroke.spare)};
        } else if (stroke.xKeyCode != 0 && taps_.isHeld(stroke.xKeyCode, stroke.state)) {
            spare[index] = {translation_->keysym(stroke.xKeyCode, 0, keyboard.group),
                            translation_->keysym(stroke.xKeyCode, ShiftMask, keyboard.group)};
        }
        if (spare[index]) {
            wanted.push_back(*spare[index]);
        }
    }
    const SpareKeyCodes::Lending lending = lend(wanted, keyboard);
    std::vector<std::optional<SpareKeyCodes::Place>> places(strokes.size());
    std::size_t count = 0;
    std::size_t lent = 0;
    for (; count < strokes.size(); ++count) {
        if (!spare[count]) {
            continue;
        }
        if (lent == lending.places.size()) {
            if (!lending.retryAt) {
                // No key code at all can type it.
                strokes[count].xKeyCode = 0;
                continue;
            }
            break;
        }
        const SpareKeyCodes::Place place = lending.places[lent++];
        places[count] = place;
        strokes[count].xKeyCode = place.code;
        if (strokes[count].spare != 0) {
            // A held key keeps the modifiers it was asked with.
            strokes[count].state = place.shifted ? ShiftMask : 0;
        }
    }
    if (count < strokes.size() && lending.retryAt) {
        lendRetry_.cancel();
        lendRetry_ = executor_.runAfter(*lending.retryAt - executor_.uptime(), [this, alive = alive_] {
            if (*alive) {
                scheduleFlush();
            }
        });
    }
    if (count == 0 && !strokes.empty()) {
        return false;
    }
    const bool text = isText(event);
    releaseUserModifiers(keyboard, text || strokes.empty() ? 0 : strokes.front().state);
    const double now = executor_.uptime();
    const auto carrier = [&]() -> std::optional<InputEvent> {
        if (std::exchange(headCarried_, true) || silent) {
            return std::nullopt;
        }
        return event;
    };
    for (std::size_t index = 0; index < count; ++index) {
        const Stroke& stroke = strokes[index];
        if (stroke.xKeyCode == 0) {
            continue;
        }
        std::vector<std::uint32_t> pressed;
        for (std::uint32_t modifier = 0; modifier < 8; ++modifier) {
            if ((stroke.state & (1U << modifier)) == 0) {
                continue;
            }
            if (const std::uint32_t free = freeModifierKey(keyboard, modifier); free != 0) {
                sendKey({free, true, carrier()});
                pressed.push_back(free);
            }
        }
        sendKey({stroke.xKeyCode, true, carrier()});
        sendKey({.xKeyCode = stroke.xKeyCode, .down = false});
        for (auto code = pressed.rbegin(); code != pressed.rend(); ++code) {
            sendKey({.xKeyCode = *code, .down = false});
        }
        if (places[index]) {
            spareCodes_.used(*places[index], now);
            unasked_ = spareCodes_.lastKey();
        }
    }
    scheduleGiveBack();
    headProgress_ += count;
    if (count < strokes.size()) {
        return false;
    }
    return true;
}

SpareKeyCodes::Lending XTestSyntheticEvents::lend(const std::vector<SpareKeyCodes::Keysyms>& wanted, Keyboard& keyboard)
{
    if (wanted.empty()) {
        return {};
    }
    const SpareKeyCodes::KeyMap map{keyboard.firstCode, keyboard.lastCode,
                                    [&](std::uint32_t code) { return keyboard.isSpare(code); },
                                    [&](std::uint32_t code) { return keyboard.keysym(code, 0); }};
    SpareKeyCodes::Lending lending = spareCodes_.lend(wanted, map, executor_.uptime());
    mapCodes(lending.toMap, &keyboard);
    return lending;
}

void XTestSyntheticEvents::mapCodes(const std::map<std::uint32_t, SpareKeyCodes::Keysyms>& codes, Keyboard* keyboard)
{
    std::vector<std::uint32_t> listed;
    for (const auto& [code, keysyms] : codes) {
        listed.push_back(code);
    }
    const auto note = [](std::vector<unsigned long>& keysyms, std::uint32_t first, std::uint32_t last, int perCode,
                         std::uint32_t code, const SpareKeyCodes::Keysyms& levels) {
        if (code < first || code > last || perCode < 2) {
            return;
        }
        keysyms[(code - first) * perCode] = levels[0];
        keysyms[(code - first) * perCode + 1] = levels[1];
    };
    for (const auto& [first, count] : SpareKeyCodes::runs(listed)) {
        std::vector<KeySym> levels;
        for (std::uint32_t code = first; code < first + count; ++code) {
            const SpareKeyCodes::Keysyms& keysyms = codes.at(code);
            levels.insert(levels.end(), {keysyms[0], keysyms[1]});
            // The server tells of the change too; until then (and for a change of this object's
            // own, from then on) the copies of its map hold it.
            note(mapping_.keysyms, mapping_.firstCode, mapping_.lastCode, mapping_.keysymsPerCode, code, keysyms);
            if (keyboard != nullptr) {
                note(keyboard->keysyms, keyboard->firstCode, keyboard->lastCode, keyboard->keysymsPerCode, code,
                     keysyms);
            }
        }
        XChangeKeyboardMapping(display_->native(), static_cast<int>(first), 2, levels.data(), static_cast<int>(count));
    }
}

void XTestSyntheticEvents::scheduleGiveBack()
{
    const std::optional<double> due = spareCodes_.nextTakeBack();
    giveBack_.cancel();
    if (!due) {
        return;
    }
    giveBack_ = executor_.runAfter(*due - executor_.uptime(), [this, alive = alive_] {
        if (*alive) {
            giveBackDue();
        }
    });
}

void XTestSyntheticEvents::giveBackDue()
{
    std::map<std::uint32_t, SpareKeyCodes::Keysyms> none;
    for (const std::uint32_t code : spareCodes_.takeBack(executor_.uptime())) {
        none[code] = {NoSymbol, NoSymbol};
    }
    if (display_->isConnected()) {
        mapCodes(none, nullptr);
        XFlush(display_->native());
    }
    scheduleGiveBack();
}

bool XTestSyntheticEvents::ownCodes(std::uint32_t first, std::uint32_t last) const
{
    for (std::uint32_t code = first; code <= last && code >= first; ++code) {
        if (!spareCodes_.wasLent(code)) {
            return false;
        }
    }
    return true;
}

void XTestSyntheticEvents::keymapNotice(const std::optional<std::pair<std::uint32_t, std::uint32_t>>& keys)
{
    if (keys && ownCodes(keys->first, keys->second)) {
        // The translation never types through a lent code, and the copy of the core map holds
        // the change already.
        return;
    }
    keymapReadUntil_ = executor_.uptime() + keyMapReadSeconds;
    keymapReader_->read([this, alive = alive_](std::optional<XkbKeyboardMap> keymap) {
        if (!*alive) {
            return;
        }
        if (keymap) {
            translation_->replaceKeymap(std::move(*keymap));
        } else {
            // The reader's own connection failed: this display's read, bounded, serves.
            translation_->reloadKeymap();
        }
        keymapWait_.cancel();
        if (!queue_.empty()) {
            scheduleFlush();
        }
    });
}

std::uint32_t XTestSyntheticEvents::freeModifierKey(const Keyboard& keyboard, std::uint32_t modifier)
{
    const auto isUp = [&](std::uint32_t code) { return code != 0 && !isDown(keyboard.keysDown, code); };
    const bool held = std::ranges::any_of(keyboard.modifierOfKey, [&](const auto& entry) {
        return entry.second == modifier && isDown(keyboard.keysDown, entry.first);
    });
    if (!held) {
        return isUp(keyboard.modifierKeys[modifier]) ? keyboard.modifierKeys[modifier] : 0;
    }
    // A lock is on already; pressing its key would turn it off.
    if (((1U << modifier) & lockModifierIndexes) != 0) {
        return 0;
    }
    // What the taps have seen the user hold may be let go before the server has the key posted
    // now (a Shift-Tab typed again after the user's Shift came up): the modifier's other key,
    // when it has one, keeps it down for the key whatever the user's does.
    for (const auto& [code, of] : keyboard.modifierOfKey) {
        if (of == modifier && isUp(code)) {
            return code;
        }
    }
    return 0;
}

void XTestSyntheticEvents::releaseUserModifiers(Keyboard& keyboard, std::uint32_t wanted)
{
    for (const auto& [code, modifier] : keyboard.modifierOfKey) {
        const std::uint32_t bit = 1U << modifier;
        if ((lockModifierIndexes & bit) != 0 || (wanted & bit) != 0 || !isDown(keyboard.keysDown, code)) {
            continue;
        }
        sendKey({.xKeyCode = code, .down = false, .mayBeDropped = true});
        setDown(keyboard.keysDown, code, false);
        releasedModifiers_.insert(code);
    }
}

void XTestSyntheticEvents::sendKey(const Sent& key)
{
    XTestFakeKeyEvent(display_->native(), key.xKeyCode, key.down ? True : False, CurrentTime);
    ledger_.push_back(key);
    ledger_.back().sentAt = executor_.uptime();
}

X11PostedKeys::Claim XTestSyntheticEvents::claim(std::uint32_t xKeyCode, bool down, bool fromXTest)
{
    dropExpired();
    if (fromXTest) {
        // The server may drop the release of a modifier that the user let go first.
        std::size_t index = 0;
        while (index < ledger_.size() && (ledger_[index].xKeyCode != xKeyCode || ledger_[index].down != down) &&
               ledger_[index].mayBeDropped) {
            ++index;
        }
        if (index < ledger_.size() && ledger_[index].xKeyCode == xKeyCode && ledger_[index].down == down) {
            Claim claim{true, std::move(ledger_[index].carries)};
            ledger_.erase(ledger_.begin(), ledger_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
            if (ledger_.empty()) {
                executor_.post([this, alive = alive_] {
                    if (*alive) {
                        afterLedgerDrained();
                    }
                });
            }
            return claim;
        }
    }
    if (down) {
        return {.amongPosted = std::ranges::any_of(ledger_, [](const Sent& sent) { return sent.down; })};
    }
    // The user let go of a modifier that was released around posted keys. When it was pressed
    // again already, that press lands after the user's release: let go of it too.
    releasedModifiers_.erase(xKeyCode);
    if (std::ranges::any_of(ledger_, [&](const Sent& sent) { return sent.repress && sent.xKeyCode == xKeyCode; })) {
        executor_.post([this, alive = alive_, xKeyCode] {
            if (*alive && display_->isConnected()) {
                sendKey({.xKeyCode = xKeyCode, .down = false});
                XFlush(display_->native());
                scheduleLedgerCheck();
            }
        });
    }
    return {};
}

void XTestSyntheticEvents::dropExpired()
{
    const double oldest = executor_.uptime() - keyReturnSeconds;
    while (!ledger_.empty() && ledger_.front().sentAt < oldest) {
        ledger_.pop_front();
    }
}

void XTestSyntheticEvents::scheduleLedgerCheck()
{
    ledgerCheck_.cancel();
    if (ledger_.empty()) {
        afterLedgerDrained();
        return;
    }
    ledgerCheck_ = executor_.runAfter(keyReturnSeconds + 0.01, [this, alive = alive_] {
        if (!*alive) {
            return;
        }
        dropExpired();
        scheduleLedgerCheck();
    });
}

void XTestSyntheticEvents::afterLedgerDrained()
{
    if (!ledger_.empty() || !display_->isConnected()) {
        return;
    }
    askWhetherRead();
    if (!queue_.empty() || releasedModifiers_.empty()) {
        return;
    }
    for (const std::uint32_t code : std::exchange(releasedModifiers_, {})) {
        sendKey({.xKeyCode = code, .down = true, .repress = true});
    }
    XFlush(display_->native());
    scheduleLedgerCheck();
}

void XTestSyntheticEvents::askWhetherRead()
{
    askRetry_.cancel();
    if (unasked_ == 0 || !ledger_.empty() || !display_->isConnected()) {
        return;
    }
    // Every key sent came back, after any press the server had before them: when a held press
    // is still undecided, the keyboard may hold the keys back from the window, and the client
    // would answer before it got them.
    if (taps_.inputWaiting()) {
        askRetry_ = executor_.runAfter(askRetrySeconds, [this, alive = alive_] {
            if (*alive) {
                askWhetherRead();
            }
        });
        return;
    }
    const std::uint64_t key = std::exchange(unasked_, 0);
    const std::optional<unsigned long> window = pingableFocus();
    if (!window) {
        // Nobody to ask: the codes keep their characters for the shorter time.
        return;
    }
    // A window that goes away will never answer: its end is the answer. One already gone is
    // not asked.
    if (!watched_.contains(*window)) {
        if (!display_->selectEvents(*window, StructureNotifyMask)) {
            return;
        }
        watched_.insert(*window);
    }
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = *window;
    ping.xclient.message_type = display_->atom("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(display_->atom("_NET_WM_PING"));
    ping.xclient.data.l[1] = nextPing_;
    ping.xclient.data.l[2] = static_cast<long>(*window);
    if (ping.xclient.message_type == 0 || ping.xclient.data.l[0] == 0 ||
        !display_->trap([&](Display* native) { XSendEvent(native, *window, False, NoEventMask, &ping); })) {
        return;
    }
    pings_[nextPing_++] = {key, *window, false};
    // A client that never answers: the oldest questions are dropped, their codes wait their time.
    while (pings_.size() > maximumPings) {
        pings_.erase(pings_.begin());
    }
    spareCodes_.asked(key);
}

std::optional<unsigned long> XTestSyntheticEvents::pingableFocus()
{
    xcb_connection_t* connection = display_->connection();
    const auto focus = display_->await(xcb_get_input_focus(connection), xcb_get_input_focus_reply);
    if (!focus) {
        return std::nullopt;
    }
    const XAtomId pingAtom = display_->atom("_NET_WM_PING");
    XWindowId window = focus->focus;
    // A toolkit may give the focus to a child of its top-level window (GTK's focus window).
    for (int depth = 0; depth < 8 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
                        window != display_->rootWindow() && pingAtom != 0;
         ++depth) {
        if (const auto protocols = display_->readAtoms(window, "WM_PROTOCOLS");
            protocols && std::ranges::find(*protocols, pingAtom) != protocols->end()) {
            return window;
        }
        const auto tree = display_->await(xcb_query_tree(connection, window), xcb_query_tree_reply);
        if (!tree) {
            return std::nullopt;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

void XTestSyntheticEvents::pong(const XEvent& event)
{
    const XClientMessageEvent& message = event.xclient;
    if (message.window != display_->rootWindow() || message.format != 32 ||
        message.message_type != display_->atom("WM_PROTOCOLS") ||
        message.data.l[0] != static_cast<long>(display_->atom("_NET_WM_PING"))) {
        return;
    }
    const auto ping = pings_.find(message.data.l[1]);
    // The window manager's own pings come back here too; only those asked by this object count,
    // each from the window asked.
    if (ping == pings_.end() || static_cast<unsigned long>(message.data.l[2]) != ping->second.window) {
        return;
    }
    ping->second.answered = true;
    takeAnswers();
}

void XTestSyntheticEvents::windowGone(unsigned long window)
{
    if (watched_.erase(window) == 0) {
        return;
    }
    for (auto& [number, ping] : pings_) {
        ping.answered = ping.answered || ping.window == window;
    }
    takeAnswers();
}

void XTestSyntheticEvents::takeAnswers()
{
    bool read = false;
    while (!pings_.empty() && pings_.begin()->second.answered) {
        spareCodes_.read(pings_.begin()->second.key);
        pings_.erase(pings_.begin());
        read = true;
    }
    if (read && !queue_.empty()) {
        scheduleFlush();
    }
}

}  // namespace quillora::platform
