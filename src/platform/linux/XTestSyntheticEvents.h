#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/SyntheticEvents.h"
#include "platform/linux/SpareKeyCodes.h"
#include "platform/linux/X11EventTaps.h"
#include "platform/linux/X11KeymapReader.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillora::platform {

class X11Display;
class X11KeyTranslation;

// Posts key events into an X11 session through XTest, on a connection of its own.
//
// Posting queues the event; the queue goes to the server at once while the taps hand over an
// event (the keys posted for a key go out before the keys typed after it), otherwise once the
// current main-executor job returns. A posted key-down becomes whole X key presses (its key-up
// has nothing left to do):
// - key 0 carrying a string types the string: each character through the key and Shift level
//   that type it in the current group (Caps Lock included), else through a spare key code (one
//   without keysyms), mapped to that character before the event's first key, all the event's
//   codes at once (SpareKeyCodes tells for how long a code keeps its character, and which one
//   a new character gets). A string that needs a code while none can be lent waits for one.
//   Once such keys came back, the window that has the focus is asked whether its client has
//   read them (the window manager's ping, which the client answers in turn with its other
//   events): until it answered, their codes keep their characters;
// - the paste key (V with Command) is Control-V whatever its other modifiers, as the clipboard
//   holds plain text only; any other key is its X key with the modifiers of its flags.
// A key that the taps hold back (an accept key while a suggestion shows) goes through a spare
// key code given that key's keysyms, so that it reaches the focused window and never the
// program's own grab.
// The key map is read again off the main thread after the server told of a change that is not
// this object's own, and a flush waits for it (keyMapReadSeconds at most).
// Modifiers the user holds and an event does not ask for are released before its keys and
// pressed again once the taps have seen the last of them, unless the user let go meanwhile.
//
// X events carry no user data, so the taps ask this object about each raw key event: the X
// keys it sent come back in order from the XTest device within a second, and the first
// key-down of each posted event reaches the taps as that event (tag included); its other X
// keys reach no tap. Keys of other XTest clients stay the user's.
//
// Main thread only. The taps and the executor must outlive it.
class XTestSyntheticEvents final : public SyntheticEvents, private X11PostedKeys {
public:
    // How long a sent key may take to come back through the taps before it is forgotten.
    static constexpr double keyReturnSeconds = 1.0;
    // How long a flush waits for the key map after a change.
    static constexpr double keyMapReadSeconds = 0.5;
    // How often the question whether the client read the keys waits for the user's keys to be
    // handled, and how many questions may wait for their answers.
    static constexpr double askRetrySeconds = 0.01;
    static constexpr std::size_t maximumPings = 16;

    // Opens `displayName` (the DISPLAY variable's by default) and installs itself in the taps.
    XTestSyntheticEvents(foundation::MainExecutor& executor, X11EventTaps& taps, const char* displayName = nullptr);
    ~XTestSyntheticEvents() override;

    // Whether the display has XTEST; without it no event can be made.
    bool isAvailable() const { return available_; }

    std::optional<InputEvent> createKeyboardEvent(std::uint16_t virtualKey, bool keyDown) override;
    void post(const InputEvent& event) override;
    bool keysTypedSinceHandledKey() const override;
    bool postUnlessKeysTyped(const std::vector<InputEvent>& events) override;
    // Whether keys it sent, or keys waiting to be sent, have not come back from the server yet.
    bool hasKeysOnTheirWay() const { return isPosting(); }

private:
    // One X key event sent, as the taps should see it come back.
    struct Sent {
        std::uint32_t xKeyCode = 0;
        bool down = false;
        // The posted event that this key carries to the taps.
        std::optional<InputEvent> carries;
        double sentAt = 0;
        // The release of a modifier the user held: the server may drop it when the user let
        // go first, so the ledger does not wait for it.
        bool mayBeDropped = false;
        // A modifier of the user's pressed again after the posted keys.
        bool repress = false;
    };
    // One X key with the core modifiers to hold with it.
    struct Stroke {
        std::uint32_t xKeyCode = 0;
        std::uint32_t state = 0;
        // The character a spare key code types, when it needs one.
        char32_t spare = 0;
    };
    // What the server's keyboard looks like at the start of a flush.
    struct Keyboard {
        std::uint32_t group = 0;
        std::uint32_t lockedModifiers = 0;
        // The first key of each of the eight core modifiers (0 for none), and every modifier key
        // with the core modifier bit it sets.
        std::array<std::uint32_t, 8> modifierKeys{};
        std::map<std::uint32_t, std::uint32_t> modifierOfKey;
        std::array<std::uint8_t, 32> keysDown{};
        // The key and Shift level that type each character in the current group.
        std::map<char32_t, Stroke> typing;
        // The server's core key map now: keysymsPerCode keysyms for each code from firstCode.
        std::uint32_t firstCode = 0;
        std::uint32_t lastCode = 0;
        int keysymsPerCode = 0;
        std::vector<unsigned long> keysyms;

        unsigned long keysym(std::uint32_t code, int index) const;
        bool isSpare(std::uint32_t code) const;
    };

    Claim claim(std::uint32_t xKeyCode, bool down, bool fromXTest) override;
    void sendPosted() override;
    void repost(const InputEvent& keyDown) override;
    bool isPosting() const override { return !ledger_.empty() || !queue_.empty(); }
    bool isOwnKeymapChange(std::uint32_t firstCode, std::uint32_t lastCode) const override
    {
        return ownCodes(firstCode, lastCode);
    }

    void scheduleFlush();
    // Sends the queue; `catchUp` first hands the events that have come to the taps.
    void flush(bool catchUp);
    // The server's keyboard as this object and the taps followed it.
    Keyboard readKeyboard();
    // Whether presses or clicks of the user's that this program has not taken into account
    // have reached the applications, as the server tells after a round trip.
    bool userKeysArrived();
    void readMapping();
    // Sends the queue's events while the server takes no other client's requests; false when
    // the last look found the user's keys first and nothing went out.
    bool sendUnderServerGrab(Keyboard& keyboard);
    // Sends what it can of the head event: false when the rest waits for a spare key code.
    bool sendHead(Keyboard& keyboard);
    std::vector<Stroke> strokesOf(const InputEvent& event, const Keyboard& keyboard) const;
    // Spare key codes for these keysyms (of the unshifted and the shifted level), mapped to them
    // now as far as they are not already.
    SpareKeyCodes::Lending lend(const std::vector<SpareKeyCodes::Keysyms>& wanted, Keyboard& keyboard);
    // Maps the codes on the server (NoSymbol gives one back), a request per run of codes.
    void mapCodes(const std::map<std::uint32_t, SpareKeyCodes::Keysyms>& codes, Keyboard* keyboard);
    void scheduleGiveBack();
    void giveBackDue();
    // A key-map notice of the server's: read again unless it told of this object's own change.
    void keymapNotice(const std::optional<std::pair<std::uint32_t, std::uint32_t>>& keys);
    // Whether the codes first to last (a notice's) are all ones this object lent.
    bool ownCodes(std::uint32_t first, std::uint32_t last) const;
    void releaseUserModifiers(Keyboard& keyboard, std::uint32_t wanted);
    // The key to press for a modifier (an index of the modifier map) that a key posted now
    // needs down: none when it is down already and stays so whatever the user does.
    static std::uint32_t freeModifierKey(const Keyboard& keyboard, std::uint32_t modifier);
    void sendKey(const Sent& key);
    void dropExpired();
    void afterLedgerDrained();
    void scheduleLedgerCheck();
    // Asks the client of the focused window whether it has read the keys sent through spare
    // codes so far, once they all came back and no held press may keep them in the keyboard.
    void askWhetherRead();
    // The focused window or the nearest of its ancestors that answers pings; none without one.
    std::optional<unsigned long> pingableFocus();
    void pong(const _XEvent& event);
    // A window asked has gone: its client reads nothing more.
    void windowGone(unsigned long window);
    // Counts the keys as read up to the last ping answered with all the ones before it.
    void takeAnswers();

    foundation::MainExecutor& executor_;
    X11EventTaps& taps_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11KeyTranslation> translation_;
    bool available_ = false;
    // The server's modifier and key mapping, read again after it told of a change.
    struct Mapping {
        std::array<std::uint32_t, 8> modifierKeys{};
        std::map<std::uint32_t, std::uint32_t> modifierOfKey;
        std::uint32_t firstCode = 0;
        std::uint32_t lastCode = 0;
        int keysymsPerCode = 0;
        std::vector<unsigned long> keysyms;
    };
    Mapping mapping_;
    bool mappingStale_ = true;
    // The translation's key map that `mapping_` was read with.
    std::uint64_t mappingKeymap_ = 0;
    foundation::Subscription mappingEvents_;
    struct Queued {
        InputEvent event;
        // A key the taps have seen already: it carries no event to them.
        bool silent = false;
    };
    std::deque<Queued> queue_;
    // How many characters of the head event went out already, and whether its carrier did.
    std::size_t headProgress_ = 0;
    bool headCarried_ = false;
    bool flushScheduled_ = false;
    // The next flush first looks for keys the user typed past the key being delivered, and
    // sends nothing of the queue if it finds some; `dropped_` tells that it did.
    bool checkBeforeSending_ = false;
    bool dropped_ = false;
    bool flushing_ = false;
    std::deque<Sent> ledger_;
    foundation::TimerHandle ledgerCheck_;
    SpareKeyCodes spareCodes_;
    foundation::TimerHandle giveBack_;
    // The flush again once a code can be lent.
    foundation::TimerHandle lendRetry_;
    std::unique_ptr<X11KeymapReader> keymapReader_;
    // Until when a flush waits for the key map being read.
    double keymapReadUntil_ = 0;
    foundation::TimerHandle keymapWait_;
    // Modifier keys of the user's that were released around posted keys and are still held.
    std::set<std::uint32_t> releasedModifiers_;
    // The last key sent through a spare code whose client was not asked yet; 0 for none.
    std::uint64_t unasked_ = 0;
    // The pings whose answers have not all come, in order: the last key each one asks about,
    // the window asked and whether it answered, by the ping's number. Keys count as read up to
    // the last ping of those that answered with all the ones before them.
    struct Ping {
        std::uint64_t key = 0;
        unsigned long window = 0;
        bool answered = false;
    };
    std::map<long, Ping> pings_;
    // Far from the small numbers of a window manager's own pings, which come back here too.
    long nextPing_ = 1L << 30;
    // The windows asked whose end this connection follows.
    std::set<unsigned long> watched_;
    foundation::TimerHandle askRetry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
