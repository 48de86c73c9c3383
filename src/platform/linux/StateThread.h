#pragma once

#include <memory>
#include <thread>

namespace quillora::platform {

// A thread that shares its state with its handle: State::run() runs on the thread until
// State::stop() (called by the handle's destructor) makes it return. The handle may be destroyed
// on the thread itself, from a callback that dropped the last reference to its owner: the thread
// is then detached and finishes on its own, still holding the state.
template <class State>
class StateThread {
public:
    explicit StateThread(std::shared_ptr<State> state)
        : state_(std::move(state)), thread_([state = state_] { state->run(); })
    {
    }
    ~StateThread()
    {
        state_->stop();
        if (isCurrent()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    StateThread(const StateThread&) = delete;
    StateThread& operator=(const StateThread&) = delete;

    State& state() const { return *state_; }
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    const std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace quillora::platform
