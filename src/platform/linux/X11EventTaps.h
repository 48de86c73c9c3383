#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/EventTapChain.h"
#include "platform/EventTaps.h"
#include "platform/linux/LinuxScreenSpace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

union _XEvent;

namespace quillora::platform {

class X11Display;
class X11KeyTranslation;

// The program's own poster of keys, which the taps ask about every raw key event: X11 events
// carry no user data, so the poster keeps a ledger of the X keys it sent and claims them.
class X11PostedKeys {
public:
    struct Claim {
        // One of the poster's keys: no tap sees it as a key of its own.
        bool ours = false;
        // The posted event that this key carries to the taps, tag included.
        std::optional<InputEvent> event;
    };

    virtual ~X11PostedKeys() = default;
    // Called for every raw key event, in the server's order; `fromXTest` when the XTest device
    // sent it (only those can be the poster's).
    virtual Claim claim(std::uint32_t xKeyCode, bool down, bool fromXTest) = 0;
    // The held press being decided has been swallowed or replayed: posting may go on.
    virtual void heldKeyDecided() = 0;
};

// The event taps of an X11 session, on a connection of their own. X11 has no active taps:
// every key press and release and every button press is observed through XInput 2.2 raw
// events and runs through the taps as it happens, so a tap's "swallow" withholds nothing.
// Only the chords given to holdKeyChords are withheld: they are grabbed on the root window in
// synchronous keyboard mode, and a held chord's press is released to the focused window
// (replayed) unless a filtering tap swallows it. Raw events report no auto-repeat, so while a
// key that repeats is held, repeat key-downs are made at the server's delay and interval. X11
// never disables a tap.
//
// Main thread only; its events come from GLib's default main context.
class X11EventTaps final : public EventTaps {
public:
    using ScreenSpace = std::function<std::optional<LinuxScreenSpace>()>;
    // Receives each debug line (without its line break).
    using DebugSink = std::function<void(std::string_view)>;

    // Opens `displayName` (the DISPLAY variable's by default); without a display or without
    // XInput 2.2 listen-event access is false and key taps cannot be made. `screenSpace`
    // converts click positions to points (pixels when it answers none).
    explicit X11EventTaps(foundation::MainExecutor& executor, ScreenSpace screenSpace = nullptr,
                          const char* displayName = nullptr, DebugSink debugSink = nullptr);
    ~X11EventTaps() override;

    std::unique_ptr<EventTap> createSessionTap(EventMask mask, EventTapOptions options, Callback callback) override;
    bool preflightListenEventAccess() override;
    bool requestListenEventAccess() override;
    std::vector<KeyChord> holdKeyChords(const std::vector<KeyChord>& chords) override;
    std::vector<KeyChord> probeKeyChords(const std::vector<KeyChord>& chords) override;

    std::size_t listenEventAccessRequestCount() const { return accessRequests_; }

    // The poster whose keys the taps recognise; null for none. It must outlive its
    // installation.
    void setPostedKeys(X11PostedKeys* postedKeys) { postedKeys_ = postedKeys; }
    // Whether a held chord's press froze the keyboard and waits for the taps' answer: keys
    // posted now would reach this program's grab instead of the focused window.
    bool isDecidingHeldKey() const { return deciding_; }

private:
    struct Grab {
        KeyChord chord;
        std::uint32_t xKeyCode = 0;
        std::uint32_t xState = 0;
    };

    // Whether the server repeats a held key, and at what pace (milliseconds).
    struct RepeatSettings {
        bool enabled = false;
        unsigned int delay = 0;
        unsigned int interval = 0;
        // One bit per X key code.
        std::vector<std::uint8_t> perKey;
    };

    void handle(const _XEvent& event);
    void readRepeatSettings();
    bool isXTestDevice(int deviceId);
    void rawKey(std::uint32_t xKeyCode, bool down, bool fromXTest, std::uint32_t time);
    void endDeciding();
    void rawButton(std::uint32_t button);
    void heldKeyPress(std::uint32_t xKeyCode, std::uint32_t state, unsigned long time);
    std::optional<InputEvent> keyEvent(std::uint32_t xKeyCode, std::uint32_t state, bool down) const;
    std::optional<InputEvent> deliver(InputEvent event);
    // When an event of the server's `time` happened, on the executor's uptime clock.
    double uptimeAt(std::uint32_t time);
    // The server repeats a held key without raw events, so the taps make its repeats at the
    // server's pace from the press's server time; a release or another press first delivers the
    // repeats the server made before it, so that a busy main thread loses none.
    void startRepeat(std::uint32_t xKeyCode, const InputEvent& keyDown, std::uint32_t time);
    void scheduleRepeat();
    void finishRepeat(std::uint32_t time);
    void stopRepeat();
    struct Repeating;
    // The `index`th repeat (from 0), stamped with when the server made it.
    InputEvent repeatOf(const Repeating& r, long index);
    // Grabs the chord with every Caps Lock and Num Lock combination: false when another
    // program holds it (nothing of it stays grabbed then).
    bool grab(const Grab& grab);
    void ungrab(const Grab& grab);
    std::optional<Grab> grabOf(KeyChord chord) const;
    void reportTaken(const std::vector<KeyChord>& taken);

    foundation::MainExecutor& executor_;
    ScreenSpace screenSpace_;
    DebugSink debugSink_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11KeyTranslation> translation_;
    EventTapChain chain_;
    foundation::Subscription events_;
    int xiOpcode_ = -1;
    int xkbEventBase_ = -1;
    bool hasXInput22_ = false;
    std::uint32_t modifiers_ = 0;
    std::uint32_t group_ = 0;
    std::uint64_t nextSerial_ = 1;
    // Uptime minus server time, in seconds, for a server whose clock is not this machine's.
    std::optional<double> serverClockOffset_;
    std::size_t accessRequests_ = 0;
    bool waylandReported_ = false;
    std::vector<Grab> held_;
    std::set<KeyChord> reportedTaken_;
    RepeatSettings repeat_;
    // The input devices seen so far, and whether each is an XTest device.
    std::map<int, bool> xTestDevices_;
    X11PostedKeys* postedKeys_ = nullptr;
    bool deciding_ = false;
    foundation::TimerHandle decidingTimeout_;
    // The posted event that a held press of the poster's carries, when the press is its.
    std::optional<std::optional<InputEvent>> postedHeldPress_;
    // The key whose repeats are being made, and the timer of the next one.
    struct Repeating {
        std::uint32_t xKeyCode = 0;
        InputEvent keyDown;
        std::uint32_t pressTime = 0;
        double handledAt = 0;
        unsigned int delay = 0;
        unsigned int interval = 0;
        long delivered = 0;
    };
    std::optional<Repeating> repeating_;
    foundation::TimerHandle repeatTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
