#pragma once

#include "platform/EventTaps.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace quillora::platform {

// A raw key event's place in the server's order, the same for every client that selected raw
// key events: its time, and how many raw key events of the same time came before it. Server
// times are milliseconds, and a burst of keys (a fast typist, posted keys) puts several events
// in one.
struct KeyEventStamp {
    std::uint32_t time = 0;
    std::uint32_t ordinal = 0;

    bool operator==(const KeyEventStamp&) const = default;
    // Whether this event is `other` or came after it (times wrap around after 49 days).
    bool notBefore(const KeyEventStamp& other) const;
};

// Stamps the raw key events of one connection as they come, in the server's order.
class KeyEventStamper {
public:
    KeyEventStamp next(std::uint32_t time);
    // The last event's stamp; none before the first.
    const std::optional<KeyEventStamp>& last() const { return last_; }
    // Starts over, for a connection that sees the events from now on.
    void reset() { last_.reset(); }

private:
    std::optional<KeyEventStamp> last_;
};

// The raw key presses one connection saw lately, in the server's order, and what became of
// each: a press of a key that no grab holds reached the focused application at once; a held one
// did not, unless it was replayed to it. A press of a key that a grab holds with some modifiers
// is unknown until the grab's press comes, which it does only for those modifiers.
class RawPressFates {
public:
    // A raw press; `grabbedKey` when a grab holds its key with some modifiers.
    void pressed(KeyEventStamp stamp, bool grabbedKey);
    void held(KeyEventStamp stamp);
    void replayed(KeyEventStamp stamp);
    void clear()
    {
        presses_.clear();
        lastDropped_.reset();
    }
    // Whether one of the first `count` presses after `after` (after the first one seen, for
    // none) reached an application; none while that is not known yet (not that many seen, or
    // one of them a grabbed key whose grab's press has not come).
    std::optional<bool> reachedApplications(const std::optional<KeyEventStamp>& after, std::size_t count) const;

    // How many presses are kept: the main thread asks about the few it has not handled yet.
    static constexpr std::size_t kept = 64;

private:
    enum class Fate { unknown, reachedApplication, held, replayed };
    struct Press {
        KeyEventStamp stamp;
        Fate fate = Fate::reachedApplication;
    };
    void set(KeyEventStamp stamp, Fate fate);
    std::deque<Press> presses_;
    std::optional<KeyEventStamp> lastDropped_;
};

// The key chords held back from the applications, on a thread and an X connection of their
// own, so that the keyboard of the whole desktop never waits for the main thread.
//
// A held chord is grabbed on the root window in synchronous keyboard mode: its press freezes
// the keyboard until this thread decides. The decision comes from what the main thread
// published: once the main thread has handled every key event before the press, which it
// usually has when the press comes, a chord it published as takeable is taken at once (the
// application never sees it); any other press waits until the main thread has handled the
// press itself and is then taken or replayed to the focused window as the main thread says.
// When that does not happen within decisionSeconds, the press is replayed. Either way the
// keyboard is free again within milliseconds, and the main thread learns of the press
// afterwards (takeDecided()); of a replayed press once the server has done the replay. Autorepeats
// of a held key are decided at once, from the published state.
//
// Taking the press ends the grab in one request (UngrabKeyboard), so no key typed or posted
// while the keyboard was frozen can reach the grab instead of the focused window.
//
// Should the connection end (the server closed it, an X error broke it, waiting on it failed),
// the thread closes it, which lets go of every grab and of a frozen keyboard, and tells the main
// thread: isHolding() turns false, and a press the server had handed over and that reached no
// application is told of as taken, for the main thread to type again when no tap wants it. The
// thread then opens a new connection, after a pause that grows while opening fails, and grabs
// the chords again.
//
// hold(), probe(), publish() and takeDecided() may be called from any one thread (the main
// thread); the decisions are made on the object's own thread.
class X11HeldKeyGrabs {
public:
    // A chord as grabbed: its X key and the core modifiers that must be down with it (Caps
    // Lock and Num Lock do not matter).
    struct Grab {
        KeyChord chord;
        std::uint32_t xKeyCode = 0;
        std::uint32_t xState = 0;

        bool operator==(const Grab&) const = default;
    };

    // A held chord's press, as decided.
    struct Press {
        Grab grab;
        // The core modifier state of the press, locks included.
        std::uint32_t state = 0;
        // The server's time of the press.
        std::uint32_t time = 0;
        // Taken: the focused window never got it. Otherwise it was replayed to that window.
        bool taken = false;
        // An autorepeat of the key, which raw key events do not report.
        bool repeat = false;
        // The main thread had not handled the key events before it within decisionSeconds.
        bool late = false;

        bool operator==(const Press&) const = default;
    };

    // A held press while it is being decided.
    struct HeldPress {
        Grab grab;
        std::uint32_t state = 0;
        std::uint32_t time = 0;
        // Its raw press, and the raw key event before it when there was one.
        KeyEventStamp stamp;
        std::optional<KeyEventStamp> before;
        bool repeat = false;
        // When it is replayed at the latest (the monotonic clock, in seconds).
        double deadline = 0;
        // The raw press of the last press this thread took before it, if any.
        std::optional<KeyEventStamp> lastTakenPress;
    };
    // What the main thread last published: how far it has handled the raw key events (none
    // before it published) and the held chords whose press it would take.
    struct Readiness {
        bool published = false;
        std::optional<KeyEventStamp> handled;
        std::vector<KeyChord> takeable;
        // Keys the main thread posted are on their way: in a frozen keyboard they wait behind
        // a held press, which, replayed, would reach the application before them.
        bool posting = false;
    };
    struct Verdict {
        bool take = false;
        bool late = false;

        bool operator==(const Verdict&) const = default;
    };
    // How a held press is decided at `now`, or none while it waits for the main thread.
    // `lastTaken` tells, for an autorepeat, whether the key's press was taken.
    static std::optional<Verdict> verdict(const HeldPress& press, const Readiness& readiness, bool lastTaken,
                                          double now);

    // How long a press waits for the main thread to catch up before it is replayed.
    static constexpr double decisionSeconds = 0.04;
    // How long hold() and probe() wait for the server.
    static constexpr double requestSeconds = 0.25;
    // The pauses before opening a new connection after one ended: the first, and the longest
    // as failures double it.
    static constexpr double reconnectFirstSeconds = 0.1;
    static constexpr double reconnectLongestSeconds = 5.0;

    // Opens `displayName` (the DISPLAY variable's by default). Without a display, or without
    // XInput 2.2 (raw key events), nothing can be held.
    explicit X11HeldKeyGrabs(const char* displayName = nullptr);
    ~X11HeldKeyGrabs();
    X11HeldKeyGrabs(const X11HeldKeyGrabs&) = delete;
    X11HeldKeyGrabs& operator=(const X11HeldKeyGrabs&) = delete;

    bool isAvailable() const { return available_; }
    // Whether the thread's connection is open and the chords of the last hold() are grabbed
    // on it (or being grabbed). False from the connection's end until a new one is open; the
    // main thread has then been told of every press the ended connection decided.
    bool isHolding() const;
    // Shuts the socket of the thread's connection down, as a server that ends the connection
    // (an X error that breaks it, XKillClient) would see it: for tests of what follows.
    void shutDownConnection();
    // Becomes readable when presses were decided or the connection ended; takeDecided()
    // empties it.
    int decidedDescriptor() const { return decidedFd_; }

    // Grabs these chords instead of the ones held before: the chords another client holds
    // (nothing of them stays grabbed), or none when the server did not answer within
    // requestSeconds (the grabs are then made once it does). Without a connection, none are
    // taken and the chords are grabbed on the next one.
    std::optional<std::vector<KeyChord>> hold(const std::vector<Grab>& grabs);
    // The chords another client holds, grabbing none for long; none without an answer in time.
    std::optional<std::vector<KeyChord>> probe(const std::vector<Grab>& grabs);

    // What the main thread knows now: the last raw key event it handled, the held chords whose
    // press it would take, and whether keys it posted are on their way.
    void publish(std::optional<KeyEventStamp> handled, const std::vector<KeyChord>& takeable, bool posting);
    // Whether one of the first `count` raw key presses after `handled` reached an application:
    // a held press still held or taken did not. Decisions and this answer exclude each other:
    // asked after publishing that keys are on their way, a press the answer counts as held is
    // taken, never replayed before those keys. Waits up to pressFatesWaitSeconds for this thread
    // to see the presses (it reads the same events as the main thread, on its own connection);
    // not knowing, it answers that one did.
    bool pressesReachedApplications(const std::optional<KeyEventStamp>& handled, std::size_t count) const;
    // This thread sees a press at once unless the machine keeps it from a processor, and the
    // wait comes only with a press in the instant after an accept key.
    static constexpr double pressFatesWaitSeconds = 0.1;
    // The presses decided since the last call, in the order of the server.
    std::vector<Press> takeDecided();
    // Whether presses were decided that takeDecided() has not handed over yet.
    bool hasDecided() const;

private:
    struct Command;
    // A decided press on its way to the main thread, which hears of the presses in the server's
    // order, each once the server has done what was decided (replayed the press, or let go of
    // the keyboard for a taken one): once it answered the request `sequence` sent after that.
    struct Outgoing {
        Press press;
        std::optional<unsigned int> sequence;
    };

    // Hands the grab thread a hold or a probe and waits requestSeconds at most for its answer.
    std::optional<std::vector<KeyChord>> request(const std::vector<Grab>& grabs, bool probe);
    void run();
    // Opens the thread's connection and selects raw key events on it: false when it cannot.
    bool connect();
    // Closes the ended connection and tells the main thread what became of its presses.
    void endConnection();
    // Waits `seconds` at most, answering commands meanwhile: false when stopping.
    bool pause(double seconds);
    void handleEvents();
    void handleCommands();
    // Tells the main thread of the decided presses up to the first replay not yet confirmed.
    void tellDecided();
    std::vector<KeyChord> applyGrabs(const std::vector<Grab>& grabs, bool keep);
    bool grabAll(const Grab& grab);
    void ungrabAll(const Grab& grab);
    void keyPress(std::uint32_t xKeyCode, std::uint32_t state, std::uint32_t time);
    // Decides the pending press when the main thread caught up or its time is up.
    void decideIfReady(double now);
    void decide(const HeldPress& pending, Verdict verdict);
    // Changes what is known of the raw presses, for the main thread waiting to know it.
    void updateFates(const std::function<void(RawPressFates&)>& change);
    Readiness readiness() const;

    std::string displayName_;
    bool available_ = false;
    int wakeFd_ = -1;
    int decidedFd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    bool holding_ = false;
    // The socket of the thread's connection, -1 while none is open.
    int socket_ = -1;
    std::deque<std::shared_ptr<Command>> commands_;
    Readiness readiness_;
    std::vector<Press> decided_;
    RawPressFates fates_;
    mutable std::condition_variable fatesChanged_;

    // The thread's own state.
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    std::vector<Grab> grabs_;
    std::optional<HeldPress> pending_;
    std::deque<Outgoing> outgoing_;
    KeyEventStamper stamper_;
    // The raw press of each key while it is down.
    std::map<std::uint32_t, KeyEventStamp> downSince_;
    // For each key down, the raw key event before its press.
    std::map<std::uint32_t, std::optional<KeyEventStamp>> rawBefore_;
    // The last decision for each key, for its autorepeats.
    std::map<std::uint32_t, bool> lastTaken_;
    std::optional<KeyEventStamp> lastTakenPress_;
};

}  // namespace quillora::platform
