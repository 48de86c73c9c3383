#include "platform/sim/ScriptedSoftwareUpdater.h"

#include <vector>

namespace quillora::platform {

void ScriptedSoftwareUpdater::start(std::weak_ptr<SoftwareUpdaterDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    ++starts_;
    delegate_ = std::move(delegate);
}

bool ScriptedSoftwareUpdater::canCheckForUpdates() const
{
    std::lock_guard lock(mutex_);
    return canCheck_;
}

foundation::Subscription ScriptedSoftwareUpdater::observeCanCheckForUpdates(std::function<void(bool)> observer)
{
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(observer));
    std::uint64_t identifier = 0;
    bool current = false;
    {
        std::lock_guard lock(mutex_);
        identifier = nextObserver_++;
        observers_.emplace(identifier, shared);
        current = canCheck_;
    }
    (*shared)(current);
    return foundation::Subscription([this, identifier] {
        std::lock_guard lock(mutex_);
        observers_.erase(identifier);
    });
}

void ScriptedSoftwareUpdater::checkForUpdates()
{
    std::lock_guard lock(mutex_);
    ++checks_;
}

void ScriptedSoftwareUpdater::setCanCheckForUpdates(bool canCheck)
{
    std::vector<std::shared_ptr<std::function<void(bool)>>> observers;
    {
        std::lock_guard lock(mutex_);
        canCheck_ = canCheck;
        for (const auto& [identifier, observer] : observers_) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        (*observer)(canCheck);
    }
}

void ScriptedSoftwareUpdater::sendRelaunchNotice()
{
    std::shared_ptr<SoftwareUpdaterDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    if (delegate) {
        delegate->updaterWillRelaunchApplication();
    }
}

int ScriptedSoftwareUpdater::startCount() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

int ScriptedSoftwareUpdater::checkCount() const
{
    std::lock_guard lock(mutex_);
    return checks_;
}

std::size_t ScriptedSoftwareUpdater::observerCount() const
{
    std::lock_guard lock(mutex_);
    return observers_.size();
}

}  // namespace quillora::platform
