#include "menubar/ViewRefreshScheduler.h"

#include "foundation/MainExecutor.h"

namespace quillora {

ViewRefreshScheduler::ViewRefreshScheduler(std::function<void()> refresh)
    : state_(std::make_shared<State>(State{.refresh = std::move(refresh)}))
{
}

ViewRefreshScheduler::~ViewRefreshScheduler() = default;

void ViewRefreshScheduler::scheduleRefresh()
{
    foundation::assertMainThread();
    if (state_->pending) {
        return;
    }
    state_->pending = true;
    foundation::MainExecutor::current().post([weak = std::weak_ptr<State>(state_)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) {
            return;
        }
        state->pending = false;
        if (state->refresh) {
            state->refresh();
        }
    });
}

bool ViewRefreshScheduler::isRefreshPending() const { return state_->pending; }

}  // namespace quillora
