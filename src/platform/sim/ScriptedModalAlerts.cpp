#include "platform/sim/ScriptedModalAlerts.h"

#include <algorithm>

namespace quillora::platform {

foundation::Task<std::size_t> ScriptedModalAlerts::runModal(ModalAlert alert)
{
    journal_.push_back("alert: " + alert.messageText);
    alerts_.push_back(std::move(alert));
    open_.push_back(std::make_shared<Open>());
    return awaitDismissal(open_.back());
}

foundation::Task<std::size_t> ScriptedModalAlerts::awaitDismissal(std::shared_ptr<Open> open)
{
    if (open->pressed) {
        co_return *open->pressed;
    }
    co_return co_await foundation::withContinuation<std::size_t>(
        [open](foundation::Continuation<std::size_t> continuation) { open->waiter = std::move(continuation); });
}

std::size_t ScriptedModalAlerts::openCount() const { return open_.size(); }

bool ScriptedModalAlerts::dismiss(std::size_t index)
{
    if (open_.empty()) {
        return false;
    }
    const std::shared_ptr<Open> open = open_.front();
    open_.erase(open_.begin());
    if (open->waiter) {
        open->waiter->resume(index);
        open->waiter.reset();
    } else {
        open->pressed = index;
    }
    return true;
}

}  // namespace quillora::platform
