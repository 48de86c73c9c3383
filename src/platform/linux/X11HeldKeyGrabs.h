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
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace quillora::platform {

// The key chords held back from the applications, on a thread and an X connection of their
// own, so that the keyboard of the whole desktop never waits for the main thread.
//
// A held chord is grabbed on the root window in synchronous keyboard mode: its press freezes
// the keyboard until this thread decides. The decision comes from what the main thread
// published: once the main thread has handled every key event before the press, which it
// usually has when the press comes, a chord it published as takeable is taken at once (the
// application never sees it); any other press waits until the main thread has handled the
// press itself and is then taken or replayed to the focused window as the main thread says.
// When that does not happen within decisionSeconds, the press is replayed. Either way the keyboard is free again within
// milliseconds, and the main thread learns of the press afterwards (takeDecided()). Autorepeats of a held key are
// decided at once, from the published state.
//
// Taking the press ends the grab in one request (UngrabKeyboard), so no key typed or posted
// while the keyboard was frozen can reach the grab instead of the focused window.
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

    // How long a press waits for the main thread to catch up before it is replayed.
    static constexpr double decisionSeconds = 0.04;
    // How long hold() and probe() wait for the server.
    static constexpr double requestSeconds = 0.25;

    // Opens `displayName` (the DISPLAY variable's by default). Without a display, or without
    // XInput 2.2 (raw key events), nothing can be held.
    explicit X11HeldKeyGrabs(const char* displayName = nullptr);
    ~X11HeldKeyGrabs();
    X11HeldKeyGrabs(const X11HeldKeyGrabs&) = delete;
    X11HeldKeyGrabs& operator=(const X11HeldKeyGrabs&) = delete;

    bool isAvailable() const { return connection_ != nullptr; }
    // Becomes readable when presses were decided; takeDecided() empties it.
    int decidedDescriptor() const { return decidedFd_; }

    // Grabs these chords instead of the ones held before: the chords another client holds
    // (nothing of them stays grabbed), or none when the server did not answer within
    // requestSeconds (the grabs are then made once it does).
    std::optional<std::vector<KeyChord>> hold(const std::vector<Grab>& grabs);
    // The chords another client holds, grabbing none for long; none without an answer in time.
    std::optional<std::vector<KeyChord>> probe(const std::vector<Grab>& grabs);

    // What the main thread knows now: the server time of the last key event it handled, and
    // the held chords whose press it would take.
    void publish(std::uint32_t handledTime, const std::vector<KeyChord>& takeable);
    // The presses decided since the last call, in the order of the server.
    std::vector<Press> takeDecided();
    // Whether presses were decided that takeDecided() has not handed over yet.
    bool hasDecided() const;

private:
    struct Command;
    struct Pending {
        Grab grab;
        std::uint32_t state = 0;
        std::uint32_t time = 0;
        // The server time of the raw key event before this press, when there was one.
        std::optional<std::uint32_t> before;
        bool repeat = false;
        double deadline = 0;
    };

    // Hands the grab thread a hold or a probe and waits requestSeconds at most for its answer.
    std::optional<std::vector<KeyChord>> request(const std::vector<Grab>& grabs, bool probe);
    void run();
    void handleEvents();
    void handleCommands();
    std::vector<KeyChord> applyGrabs(const std::vector<Grab>& grabs, bool keep);
    bool grabAll(const Grab& grab);
    void ungrabAll(const Grab& grab);
    void keyPress(std::uint32_t xKeyCode, std::uint32_t state, std::uint32_t time);
    // Decides the pending press when the main thread caught up or its time is up.
    void decideIfReady(double now);
    void decide(const Pending& pending, bool late);
    bool isTakeable(const KeyChord& chord) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    int wakeFd_ = -1;
    int decidedFd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::shared_ptr<Command>> commands_;
    std::uint32_t handledTime_ = 0;
    bool handledAny_ = false;
    std::vector<KeyChord> takeable_;
    std::vector<Press> decided_;

    // The thread's own state.
    std::vector<Grab> grabs_;
    std::optional<Pending> pending_;
    // The server time of each key's last raw press while it is down.
    std::map<std::uint32_t, std::uint32_t> downSince_;
    // The server time of the last raw key event, and for each key down the one before its press.
    std::optional<std::uint32_t> lastRawTime_;
    std::map<std::uint32_t, std::optional<std::uint32_t>> rawBefore_;
    // The last decision for each key, for its autorepeats.
    std::map<std::uint32_t, bool> lastTaken_;
};

}  // namespace quillora::platform
