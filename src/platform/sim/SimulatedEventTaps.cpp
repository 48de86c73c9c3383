#include "platform/sim/SimulatedEventTaps.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <stdexcept>

namespace quillora::platform {

struct SimulatedEventTaps::State {
    struct Record {
        std::uint64_t id = 0;
        Tap* tap = nullptr;
        EventMask mask = 0;
        EventTapOptions options = EventTapOptions::filtering;
        // Shared, so that a callback that destroys its own tap keeps running.
        std::shared_ptr<const Callback> callback;
        bool enabled = true;
        bool attached = false;
    };

    std::vector<Record> records;  // the tap that sees events first first
    std::shared_ptr<const Destination> destination;
    std::atomic<std::uint64_t> nextSerial{1};
    std::uint64_t nextTap = 1;

    Record* find(std::uint64_t id)
    {
        const auto found = std::ranges::find(records, id, &Record::id);
        return found == records.end() ? nullptr : &*found;
    }

    void deliver(const InputEvent& event)
    {
        std::vector<std::uint64_t> order;
        for (const Record& record : records) {
            order.push_back(record.id);
        }
        InputEvent current = event;
        for (const std::uint64_t id : order) {
            // A callback may have destroyed, disabled or detached any tap.
            const Record* record = find(id);
            if (!record || !record->enabled || !record->attached || (record->mask & eventMaskBit(event.type)) == 0) {
                continue;
            }
            const std::shared_ptr<const Callback> callback = record->callback;
            const bool listenOnly = record->options == EventTapOptions::listenOnly;
            std::optional<InputEvent> answer = (*callback)(current.type, current);
            if (listenOnly) {
                continue;
            }
            if (!answer) {
                return;
            }
            // A tap may change what an event carries, not which event it is.
            answer->type = event.type;
            answer->serial = event.serial;
            current = std::move(*answer);
        }
        if (const std::shared_ptr<const Destination> target = destination; target && *target) {
            (*target)(current);
        }
    }
};

class SimulatedEventTaps::Tap final : public EventTap {
public:
    Tap(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}

    ~Tap() override
    {
        if (const auto state = state_.lock()) {
            std::erase_if(state->records, [this](const State::Record& record) { return record.id == id_; });
        }
    }

    void setEnabled(bool enabled) override
    {
        update([enabled](State::Record& record) { record.enabled = enabled; });
    }
    bool isEnabled() const override
    {
        const auto state = state_.lock();
        const State::Record* record = state ? state->find(id_) : nullptr;
        return record && record->enabled;
    }
    void attachToMainLoop() override
    {
        update([](State::Record& record) { record.attached = true; });
    }
    void detachFromMainLoop() override
    {
        update([](State::Record& record) { record.attached = false; });
    }

private:
    template <class Change>
    void update(Change change)
    {
        foundation::assertMainThread();
        if (const auto state = state_.lock()) {
            if (State::Record* record = state->find(id_)) {
                change(*record);
            }
        }
    }

    std::weak_ptr<State> state_;
    std::uint64_t id_;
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
    const std::uint64_t id = state_->nextTap++;
    auto tap = std::make_unique<Tap>(state_, id);
    State::Record record;
    record.id = id;
    record.tap = tap.get();
    record.mask = mask;
    record.options = options;
    record.callback = std::make_shared<const Callback>(std::move(callback));
    state_->records.insert(state_->records.begin(), std::move(record));
    return tap;
}

bool SimulatedEventTaps::requestListenEventAccess()
{
    foundation::assertMainThread();
    ++accessRequests_;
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
    const auto found = std::ranges::find(state_->records, &tap, &State::Record::tap);
    if (found == state_->records.end()) {
        throw std::invalid_argument("The tap is not a live tap of this event stream.");
    }
    found->enabled = false;
    executor_.post([weak = std::weak_ptr(state_), id = found->id, reason] {
        const auto state = weak.lock();
        const State::Record* record = state ? state->find(id) : nullptr;
        if (!record || !record->attached) {
            return;
        }
        const std::shared_ptr<const Callback> callback = record->callback;
        InputEvent notice;
        notice.type = reason;
        (*callback)(reason, notice);
    });
}

std::vector<EventTap*> SimulatedEventTaps::taps() const
{
    std::vector<EventTap*> taps;
    for (const State::Record& record : state_->records) {
        taps.push_back(record.tap);
    }
    return taps;
}

void SimulatedEventTaps::setDestination(Destination destination)
{
    state_->destination = std::make_shared<const Destination>(std::move(destination));
}

void SimulatedEventTaps::enter(InputEvent event)
{
    event.serial = state_->nextSerial++;
    executor_.post([weak = std::weak_ptr(state_), event = std::move(event)] {
        if (const auto state = weak.lock()) {
            state->deliver(event);
        }
    });
}

}  // namespace quillora::platform
