#pragma once

#include "foundation/MainExecutor.h"
#include "platform/EventTaps.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace quillora::platform {

// The event stream of the simulated desktop and its session taps. Every event, typed by the
// simulated user (SimulatedUserInput) or posted by a program (SimulatedSyntheticEvents),
// enters the stream with a new serial, and is delivered later by a job on the main executor,
// in the order the events entered: through the enabled and attached taps whose mask holds
// its type, the tap created last first, then, unless a filtering tap swallowed it, to the
// destination (SimulatedApplicationInput: the applications).
//
// For tests it lets listen-event access be withdrawn (key taps then cannot be made), tap
// creation fail, and the system disable a tap; it counts access requests. Its taps can
// swallow any key, so holding chords changes no delivery: it records the held chords and the
// probes, and answers the chords that a test scripts as held by another program.
class SimulatedEventTaps final : public EventTaps {
public:
    using Destination = std::function<void(const InputEvent& event)>;

    explicit SimulatedEventTaps(foundation::MainExecutor& executor);
    ~SimulatedEventTaps() override;

    std::unique_ptr<EventTap> createSessionTap(EventMask mask, EventTapOptions options, Callback callback) override;
    bool preflightListenEventAccess() override { return listenEventAccess_; }
    bool requestListenEventAccess() override;
    std::vector<KeyChord> holdKeyChords(const std::vector<KeyChord>& chords) override;
    std::vector<KeyChord> probeKeyChords(const std::vector<KeyChord>& chords) override;

    // Another program holds the chord (or no longer does); holds and probes find it so.
    void setKeyChordTaken(KeyChord chord, bool taken);
    // The chords held now: those of the last hold that were not taken.
    const std::set<KeyChord>& heldKeyChords() const { return held_; }
    // Every probe's chords, in order.
    const std::vector<std::vector<KeyChord>>& probes() const { return probes_; }

    void setListenEventAccess(bool granted) { listenEventAccess_ = granted; }
    std::size_t listenEventAccessRequestCount() const { return accessRequests_; }
    // Whether a request grants the access, as a user who answers the prompt at once would
    // (false at first).
    void setGrantOnRequest(bool grants) { grantOnRequest_ = grants; }
    // While set, every tap creation fails.
    void setTapCreationFails(bool fails) { tapCreationFails_ = fails; }

    // The system disables the tap (`reason` is one of the two tap-disabled types): its
    // callback gets one notice of that type on the main executor, and it sees no events
    // until it is enabled again.
    void disableTap(EventTap& tap, InputEventType reason);
    // The live taps, the one that sees events first first.
    std::vector<EventTap*> taps() const;

    // Where the events that no tap swallowed go.
    void setDestination(Destination destination);
    // Gives the event the next serial and queues its delivery. Any thread.
    void enter(InputEvent event);

private:
    struct State;

    foundation::MainExecutor& executor_;
    std::shared_ptr<State> state_;
    bool listenEventAccess_ = true;
    bool grantOnRequest_ = false;
    bool tapCreationFails_ = false;
    std::size_t accessRequests_ = 0;
    std::set<KeyChord> takenByOthers_;
    std::set<KeyChord> held_;
    std::vector<std::vector<KeyChord>> probes_;

    std::vector<KeyChord> takenAmong(const std::vector<KeyChord>& chords) const;
};

}  // namespace quillora::platform
