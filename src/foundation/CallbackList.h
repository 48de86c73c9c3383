#pragma once

#include "foundation/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quillora::foundation {

// Callbacks that any thread may add, remove and call: the observers of a notice that is
// delivered on the thread that posts it (unlike a Publisher, which stays on one thread).
// A callback may cancel its own or another subscription while it runs; a cancelled callback
// is not called again. The list may be destroyed before its subscriptions.
class CallbackList {
public:
    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    Subscription add(std::function<void()> callback)
    {
        std::lock_guard lock(state_->mutex);
        const std::uint64_t id = state_->next++;
        state_->callbacks.emplace(id, std::move(callback));
        return Subscription([weak = std::weak_ptr(state_), id] {
            if (const auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->callbacks.erase(id);
            }
        });
    }

    // Calls every callback once, on the calling thread, in the order they were added.
    void callAll()
    {
        std::lock_guard lock(state_->mutex);
        std::vector<std::uint64_t> ids;
        for (const auto& entry : state_->callbacks) {
            ids.push_back(entry.first);
        }
        for (const std::uint64_t id : ids) {
            if (const auto found = state_->callbacks.find(id); found != state_->callbacks.end()) {
                const std::function<void()> callback = found->second;
                callback();
            }
        }
    }

private:
    struct State {
        // Recursive: a callback may cancel a subscription while the list calls it.
        std::recursive_mutex mutex;
        std::map<std::uint64_t, std::function<void()>> callbacks;
        std::uint64_t next = 1;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quillora::foundation
