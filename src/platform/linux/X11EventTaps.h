#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/EventTapChain.h"
#include "platform/EventTaps.h"
#include "platform/linux/LinuxScreenSpace.h"
#include "platform/linux/X11HeldKeyGrabs.h"
#include "platform/linux/X11XkbReads.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

union _XEvent;
struct _GSource;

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
        // A press of the user's that the server handled while posted presses were still on
        // their way: it reached the application among them. Nothing in X11 can post keys as
        // one piece after a last look for the user's, so such a key, pressed in the instant the
        // keys go out, is said in the debug output.
        bool amongPosted = false;
    };

    virtual ~X11PostedKeys() = default;
    // Called for every raw key event, in the server's order; `fromXTest` when the XTest device
    // sent it (only those can be the poster's).
    virtual Claim claim(std::uint32_t xKeyCode, bool down, bool fromXTest) = 0;
    // Types a key-down of the user's again at once, for the focused window: a held press that
    // was taken from it and that no tap swallowed after all.
    virtual void repost(const InputEvent& keyDown) = 0;
    // Sends what waits to be posted now: what the taps posted for a key goes out before the
    // keys typed after it.
    virtual void sendPosted() = 0;
    // Whether posted keys have not come back from the server yet: the server has them behind a
    // held press that it keeps until the press is decided.
    virtual bool isPosting() const = 0;
    // Whether a change of the keysyms of these key codes (first to last) is the poster's own:
    // spare codes it lends, through which no key of the user's types.
    virtual bool isOwnKeymapChange(std::uint32_t firstCode, std::uint32_t lastCode) const = 0;
};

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
    void deliverPendingEvents() override;
    void publishHeldChordReadiness() override { publishReadiness(); }

    std::size_t listenEventAccessRequestCount() const { return accessRequests_; }

    // The poster whose keys the taps recognise; null for none. It must outlive its
    // installation.
    void setPostedKeys(X11PostedKeys* postedKeys) { postedKeys_ = postedKeys; }
    // Whether an X key pressed with these core modifiers (locks aside) is held back: the
    // poster types such keys through a key code of its own instead.
    bool isHeld(std::uint32_t xKeyCode, std::uint32_t state) const;
    // Whether the chord is among those held, whether or not the grabs' connection holds it now.
    bool holdsChord(std::uint32_t xKeyCode, std::uint32_t state) const;
    // Whether the taps are handing an event over now: what is posted for it goes out at once.
    bool isDelivering() const { return delivering_ > 0; }
    // Whether keys typed or buttons pressed after the last key handled (the one being delivered,
    // when one is) have reached the applications.
    bool keysWaiting() const { return keysTypedAfter(); }
    // The same, when the keys the poster sent have all come back: any press or click waiting is
    // the user's.
    bool userInputWaiting() const;
    // Whether key events the server sent wait to be handled, presses or releases, the user's or
    // the poster's, or button presses: until they are, the taps do not know the keyboard as it
    // is, nor where the focus went.
    bool keyEventsWaiting() const;
    // Whether anything waits that the taps would hand to a tap: key or button events, held
    // presses decided or not. With none, catching up only reads the keyboard's state.
    bool inputWaiting() const;
    // The grabs of the held chords on their own connection; null without them.
    X11HeldKeyGrabs* heldKeyGrabs() const { return heldGrabs_.get(); }
    // The keys down on the server's keyboard now (one bit per X key code), as the raw key events
    // since the taps were made tell.
    const std::array<std::uint8_t, 32>& keysDown() const { return keysDown_; }

private:
    void handle(const _XEvent& event);
    void readRepeatSettings();
    bool isXTestDevice(int deviceId);
    void rawKey(std::uint32_t xKeyCode, bool down, bool fromXTest, std::uint32_t time);
    void rawButton(std::uint32_t button);
    // Delivers a click, after the held presses made before it.
    void deliverClick(const InputEvent& click);
    // The held presses decided so far, delivered in their places among the raw key events:
    // each one once its own raw press was handled (autorepeats have none).
    void takeDecided();
    // Waits `seconds` at most for the decisions of the held presses handled.
    void awaitDecisions(double seconds);
    void armDecidedTimeout();
    void deliverDecided(bool expired);
    // Tells the taps of the oldest held press that nobody decided, as a key the application has.
    void settleUndecided();
    void deliverPress(const X11HeldKeyGrabs::Press& press, bool followed);
    // Marks the held presses still waiting for their decisions as followed by newer input.
    void markUndecidedFollowed();
    // Delivers the clicks held back whose presses are no longer undecided.
    void releaseHeldBack();
    // Whether keys were typed or buttons pressed after the press being delivered, which the
    // applications have already.
    bool keysTypedAfter() const;
    // The raw events read from the server and not handled yet.
    struct QueuedInput {
        std::size_t keyPresses = 0;
        bool keyReleases = false;
        bool buttonPresses = false;
    };
    QueuedInput queuedInput() const;
    // Whether one of the first `count` raw key presses after `after` reached an application.
    bool pressesReachedApplications(const std::optional<KeyEventStamp>& after, std::size_t count) const;
    // Tells the grabs how far the taps are and which held chords they would swallow now.
    void publishReadiness();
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
    // Reads the repeat settings again when the server did not give them in time and answers
    // now, and paces the key held by them.
    void refreshStaleRepeatSettings();
    // The `index`th repeat (from 0), stamped with when the server made it.
    InputEvent repeatOf(const Repeating& r, long index);
    // Grabs the chord with every Caps Lock and Num Lock combination: false when another
    // program holds it (nothing of it stays grabbed then).
    std::optional<X11HeldKeyGrabs::Grab> grabOf(KeyChord chord) const;
    std::vector<X11HeldKeyGrabs::Grab> grabsOf(const std::vector<KeyChord>& chords) const;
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
    std::unique_ptr<X11HeldKeyGrabs> heldGrabs_;
    _GSource* decidedSource_ = nullptr;
    _GSource* readinessSource_ = nullptr;
    std::vector<X11HeldKeyGrabs::Grab> held_;
    // Held presses whose raw press was handled and whose decision has not come, by server time;
    // decisions that came before their raw press, in order.
    struct Undecided {
        std::uint32_t time = 0;
        double handledAt = 0;
        std::uint32_t xKeyCode = 0;
        std::uint32_t state = 0;
        // A press or click of the user's was handled after it while its decision was on the way.
        bool followed = false;
    };
    std::deque<Undecided> undecided_;
    // Clicks that came after held presses still undecided (the grab holds only the keyboard):
    // each waits for the press that was the last undecided one when it came, and goes after it.
    struct HeldBack {
        InputEvent event;
        std::uint32_t after = 0;
    };
    std::deque<HeldBack> heldBack_;
    std::deque<std::pair<X11HeldKeyGrabs::Press, double>> decided_;
    // The raw key events handled, in the server's order.
    KeyEventStamper handled_;
    // Whether the grabs' connection was found ended and not yet back.
    bool heldGrabsEnded_ = false;
    std::array<std::uint8_t, 32> keysDown_{};
    int delivering_ = 0;
    // While the decisions that came before a raw press are delivered: that press is later.
    bool pressAfterDecisions_ = false;
    std::set<KeyChord> reportedTaken_;
    // Whether the server repeats a held key, and at what pace; stale while not read since the
    // server told of a change.
    XkbRepeatControls repeat_;
    bool repeatSettingsStale_ = false;
    // The input devices seen so far, and whether each is an XTest device.
    std::map<int, bool> xTestDevices_;
    X11PostedKeys* postedKeys_ = nullptr;
    foundation::TimerHandle decidedTimeout_;
    // When decidedTimeout_ is due, while it is armed.
    std::optional<double> decidedTimeoutDue_;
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
