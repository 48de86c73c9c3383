#include "platform/sim/SimulatedEventTaps.h"

#include "platform/EventTapChain.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <stdexcept>

namespace quillora::platform {

struct SimulatedEventTaps::State {
    EventTapChain chain;
    std::shared_ptr<const Destination> destination;
    std::atomic<std::uint64_t> nextSerial{1};
};

SimulatedEventTaps::SimulatedEventTaps(foundation::MainExecutor& executor)
    : executor_(executor), state_(std::make_shared<State>())
{
}

SimulatedEventTaps::~SimulatedEventTaps() = default;

std::unique_ptr<EventTap> SimulatedEventTaps::createSessionTap(EventMask mask, EventTapOptions options,
                                                               Callback callback)
{
    foundation::assertMainThread();
    if (tapCreationFails_ || ((mask & eventMask::keyDownAndUp) != 0 && !listenEventAccess_)) {
        return nullptr;
    }
    return state_->chain.add(mask, options, std::move(callback));
}

bool SimulatedEventTaps::requestListenEventAccess()
{
    foundation::assertMainThread();
    ++accessRequests_;
    if (grantOnRequest_) {
        listenEventAccess_ = true;
    }
    return listenEventAccess_;
}

std::vector<KeyChord> SimulatedEventTaps::takenAmong(const std::vector<KeyChord>& chords) const
{
    std::vector<KeyChord> taken;
    std::ranges::copy_if(chords, std::back_inserter(taken),
                         [this](const KeyChord& chord) { return takenByOthers_.contains(chord); });
    return taken;
}

std::vector<KeyChord> SimulatedEventTaps::holdKeyChords(const std::vector<KeyChord>& chords)
{
    foundation::assertMainThread();
    std::vector<KeyChord> taken = takenAmong(chords);
    held_.clear();
    for (const KeyChord& chord : chords) {
        if (!takenByOthers_.contains(chord)) {
            held_.insert(chord);
        }
    }
    noteTakenKeyChords(chords, taken);
    return taken;
}

std::vector<KeyChord> SimulatedEventTaps::probeKeyChords(const std::vector<KeyChord>& chords)
{
    foundation::assertMainThread();
    probes_.push_back(chords);
    std::vector<KeyChord> taken = takenAmong(chords);
    noteTakenKeyChords(chords, taken);
    return taken;
}

void SimulatedEventTaps::setKeyChordTaken(KeyChord chord, bool taken)
{
    if (taken) {
        takenByOthers_.insert(chord);
    } else {
        takenByOthers_.erase(chord);
    }
}

void SimulatedEventTaps::disableTap(EventTap& tap, InputEventType reason)
{
    foundation::assertMainThread();
    if (reason != InputEventType::tapDisabledByTimeout && reason != InputEventType::tapDisabledByUserInput) {
        throw std::invalid_argument("A tap is disabled by time-out or by user input.");
    }
    executor_.post(state_->chain.disable(tap, reason));
}

std::vector<EventTap*> SimulatedEventTaps::taps() const { return state_->chain.taps(); }

void SimulatedEventTaps::setDestination(Destination destination)
{
    state_->destination = std::make_shared<const Destination>(std::move(destination));
}

void SimulatedEventTaps::enter(InputEvent event)
{
    event.serial = state_->nextSerial++;
    executor_.post([weak = std::weak_ptr(state_), event = std::move(event)] {
        const auto state = weak.lock();
        if (!state) {
            return;
        }
        const std::optional<InputEvent> delivered = state->chain.deliver(event);
        if (const std::shared_ptr<const Destination> target = state->destination; delivered && target && *target) {
            (*target)(*delivered);
        }
    });
}

}  // namespace quillora::platform
