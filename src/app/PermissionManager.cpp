#include "app/PermissionManager.h"

#include <array>
#include <utility>

#include "foundation/MainExecutor.h"

namespace quillora {

std::shared_ptr<PermissionManager> PermissionManager::create(Checks checks, platform::UserDefaults& standardDefaults)
{
    std::shared_ptr<PermissionManager> manager(new PermissionManager(checks, standardDefaults));
    manager->refresh();
    manager->startObserving();
    return manager;
}

PermissionManager::PermissionManager(Checks checks, platform::UserDefaults& standardDefaults)
    : checks_(checks), standardDefaults_(standardDefaults)
{
}

PermissionManager::~PermissionManager() = default;

void PermissionManager::startObserving()
{
    const std::weak_ptr<PermissionManager> weakSelf = weak_from_this();
    // The firing hops through the executor once more, so a refresh never runs inside the
    // timer's own dispatch.
    foundation::MainExecutor& executor = foundation::MainExecutor::current();
    pollTimer_.emplace(pollInterval, [weakSelf, &executor] {
        executor.post([weakSelf] {
            if (const auto self = weakSelf.lock()) {
                self->refresh();
            }
        });
    });
    // The trust changes arrive on the thread that made them.
    accessibilityChangeObserver_ = checks_.accessibility.observeTrustChanges([weakSelf, &executor] {
        executor.post([weakSelf] {
            if (const auto self = weakSelf.lock()) {
                self->refresh();
            }
        });
    });
}

void PermissionManager::refresh()
{
    const std::array<bool, 3> granted = {
        checks_.accessibility.isProcessTrusted(),
        checks_.eventTaps.preflightListenEventAccess(),
        checks_.screenCapture.hasScreenCaptureAccess(),
    };
    for (std::size_t index = 0; index < granted.size(); ++index) {
        if (granted[index]) {
            standardDefaults_.set(grantedEverKey(allCases<QuilloraPermissionKind>[index]), true);
        }
    }
    const std::array<foundation::Published<bool>*, 3> flags = {&accessibilityGranted_, &inputMonitoringGranted_,
                                                               &screenRecordingGranted_};
    for (std::size_t index = 0; index < granted.size(); ++index) {
        if (flags[index]->value() != granted[index]) {
            flags[index]->set(granted[index]);
        }
    }
}

const foundation::Published<bool>& PermissionManager::flag(QuilloraPermissionKind kind) const
{
    switch (kind) {
    case QuilloraPermissionKind::accessibility: return accessibilityGranted_;
    case QuilloraPermissionKind::inputMonitoring: return inputMonitoringGranted_;
    case QuilloraPermissionKind::screenRecording: return screenRecordingGranted_;
    }
    return accessibilityGranted_;
}

bool PermissionManager::isGranted(QuilloraPermissionKind kind) const { return flag(kind).value(); }

bool PermissionManager::areRequiredPermissionsGranted() const
{
    return isGranted(QuilloraPermissionKind::accessibility) && isGranted(QuilloraPermissionKind::inputMonitoring);
}

bool PermissionManager::requiresReapproval(QuilloraPermissionKind kind) const
{
    return !isGranted(kind) && standardDefaults_.boolValue(grantedEverKey(kind)).value_or(false);
}

foundation::Publisher<bool> PermissionManager::inputMonitoringGrantedPublisher() const
{
    return inputMonitoringGranted_.publisher();
}

foundation::Publisher<bool> PermissionManager::screenRecordingGrantedPublisher() const
{
    return screenRecordingGranted_.publisher();
}

}  // namespace quillora
