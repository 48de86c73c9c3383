#include "platform/EventTapChain.h"

#include "foundation/MainExecutor.h"

#include <algorithm>
#include <stdexcept>

namespace quillora::platform {

struct EventTapChain::State {
    struct Record {
        std::uint64_t id = 0;
        Tap* tap = nullptr;
        EventMask mask = 0;
        EventTapOptions options = EventTapOptions::filtering;
        // Shared, so that a callback that destroys its own tap keeps running.
        std::shared_ptr<const EventTaps::Callback> callback;
        bool enabled = true;
        bool attached = false;
    };

    std::vector<Record> records;  // the tap that sees events first first
    std::uint64_t nextTap = 1;

    Record* find(std::uint64_t id)
    {
        const auto found = std::ranges::find(records, id, &Record::id);
        return found == records.end() ? nullptr : &*found;
    }

    std::optional<InputEvent> deliver(const InputEvent& event)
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
            const std::shared_ptr<const EventTaps::Callback> callback = record->callback;
            const bool listenOnly = record->options == EventTapOptions::listenOnly;
            std::optional<InputEvent> answer = (*callback)(current.type, current);
            if (listenOnly) {
                continue;
            }
            if (!answer) {
                return std::nullopt;
            }
            // A tap may change what an event carries, not which event it is.
            answer->type = event.type;
            answer->serial = event.serial;
            current = std::move(*answer);
        }
        return current;
    }
};

class EventTapChain::Tap final : public EventTap {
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

EventTapChain::EventTapChain() : state_(std::make_shared<State>()) {}

EventTapChain::~EventTapChain() = default;

std::unique_ptr<EventTap> EventTapChain::add(EventMask mask, EventTapOptions options, EventTaps::Callback callback)
{
    foundation::assertMainThread();
    const std::uint64_t id = state_->nextTap++;
    auto tap = std::make_unique<Tap>(state_, id);
    State::Record record;
    record.id = id;
    record.tap = tap.get();
    record.mask = mask;
    record.options = options;
    record.callback = std::make_shared<const EventTaps::Callback>(std::move(callback));
    state_->records.insert(state_->records.begin(), std::move(record));
    return tap;
}

std::optional<InputEvent> EventTapChain::deliver(const InputEvent& event)
{
    foundation::assertMainThread();
    return state_->deliver(event);
}

std::vector<EventTap*> EventTapChain::taps() const
{
    std::vector<EventTap*> taps;
    for (const State::Record& record : state_->records) {
        taps.push_back(record.tap);
    }
    return taps;
}

std::function<void()> EventTapChain::disable(EventTap& tap, InputEventType reason)
{
    foundation::assertMainThread();
    const auto found = std::ranges::find(state_->records, &tap, &State::Record::tap);
    if (found == state_->records.end()) {
        throw std::invalid_argument("The tap is not a live tap of this event stream.");
    }
    found->enabled = false;
    return [weak = std::weak_ptr(state_), id = found->id, reason] {
        const auto state = weak.lock();
        const State::Record* record = state ? state->find(id) : nullptr;
        if (!record || !record->attached) {
            return;
        }
        const std::shared_ptr<const EventTaps::Callback> callback = record->callback;
        InputEvent notice;
        notice.type = reason;
        (*callback)(reason, notice);
    };
}

}  // namespace quillora::platform
