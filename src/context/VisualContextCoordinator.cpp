#include "context/VisualContextCoordinator.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/PowerSourceMonitor.h"
#include "foundation/CancellationToken.h"
#include "foundation/Text.h"

#include <utility>

namespace quillora {

namespace {

constexpr double sessionStartDelaySeconds = 0.08;
constexpr double batteryRefreshFactor = 2;
constexpr std::string_view permissionMissingMessage =
    "Screen access is required for screenshot-derived prompt context.";

template <class Field>
VisualContextFieldIdentity fieldIdentity(const Field& field)
{
    return {field.processIdentifier, field.elementIdentifier, field.focusChangeSequence};
}

}  // namespace

VisualContextCoordinator::VisualContextCoordinator(
    std::shared_ptr<ScreenshotContextGenerator> screenshotContextGenerator,
    std::function<bool()> screenRecordingPermissionProvider)
    : isOnBatteryProvider([] { return PowerSourceMonitor::shared().isOnBattery(); }),
      screenshotContextGenerator_(std::move(screenshotContextGenerator)),
      screenRecordingPermissionProvider_(std::move(screenRecordingPermissionProvider))
{
}

VisualContextCoordinator::~VisualContextCoordinator() { cancelTasks(); }

void VisualContextCoordinator::cancelTasks()
{
    for (std::optional<foundation::Task<void>>* task : {&pendingStartTask_, &refreshTask_, &visualContextTask_}) {
        if (*task) (*task)->cancel();
        task->reset();
    }
    pendingStartIdentity_.reset();
}

void VisualContextCoordinator::updateVisualContext(const FocusedInputSnapshot& snapshot)
{
    const bool permitted = screenRecordingPermissionProvider_();
    if (activeAugmentationSession_ && activeAugmentationSession_->belongsTo(snapshot)) {
        const VisualContextStatus& sessionStatus = activeAugmentationSession_->status;
        if (sessionStatus.kind() == VisualContextStatus::Kind::unavailable && permitted &&
            foundation::text::containsCaseInsensitive(sessionStatus.message(), "Screen access")) {
            resetVisualContext(true);
            startAugmentationSession(snapshot, true);
        }
        return;
    }
    if (pendingStartIdentity_ == fieldIdentity(snapshot)) return;
    scheduleAugmentationSession(snapshot, permitted);
}

void VisualContextCoordinator::scheduleAugmentationSession(const FocusedInputSnapshot& snapshot, bool permitted)
{
    resetVisualContext(false);
    if (!permitted) {
        startAugmentationSession(snapshot, false);
        return;
    }
    pendingStartIdentity_ = fieldIdentity(snapshot);
    latestExcerpt_.reset();
    publish(VisualContextStatus::capturing());
    pendingStartTask_ = delayedStart(weak_from_this(), snapshot, permitted);
}

foundation::Task<void> VisualContextCoordinator::delayedStart(std::weak_ptr<VisualContextCoordinator> weak,
                                                              FocusedInputSnapshot snapshot, bool permitted)
{
    co_await foundation::sleepFor(sessionStartDelaySeconds);
    const std::shared_ptr<VisualContextCoordinator> self = weak.lock();
    if (!self || self->pendingStartIdentity_ != fieldIdentity(snapshot)) co_return;
    self->pendingStartIdentity_.reset();
    self->pendingStartTask_.reset();
    self->startAugmentationSession(snapshot, permitted);
}

void VisualContextCoordinator::startAugmentationSession(const FocusedInputSnapshot& snapshot, bool permitted)
{
    if (pendingStartTask_) pendingStartTask_->cancel();
    pendingStartTask_.reset();
    pendingStartIdentity_.reset();

    FocusedInputAugmentationSession session;
    session.sessionID = foundation::Uuid::random();
    session.processIdentifier = snapshot.processIdentifier;
    session.elementIdentifier = snapshot.elementIdentifier;
    session.focusChangeSequence = snapshot.focusChangeSequence;
    session.status = permitted ? VisualContextStatus::capturing()
                               : VisualContextStatus::unavailable(std::string(permissionMissingMessage));
    activeAugmentationSession_ = session;
    latestExcerpt_.reset();
    publish(session.status);
    if (permitted) visualContextTask_ = captureVisualContext(weak_from_this(), snapshot, session.sessionID, true);
}

foundation::Task<void> VisualContextCoordinator::captureVisualContext(std::weak_ptr<VisualContextCoordinator> weak,
                                                                      FocusedInputSnapshot snapshot,
                                                                      foundation::Uuid sessionID,
                                                                      bool refreshAfterwards)
{
    std::shared_ptr<ScreenshotContextGenerator> generator;
    if (const std::shared_ptr<VisualContextCoordinator> self = weak.lock())
        generator = self->screenshotContextGenerator_;
    if (!generator) co_return;

    auto onStageChange = [weak, sessionID](VisualContextStatus stage) -> foundation::Task<void> {
        if (const std::shared_ptr<VisualContextCoordinator> self = weak.lock())
            self->applyStageStatus(std::move(stage), sessionID);
        return foundation::Task<void>::run([]() -> foundation::Task<void> { co_return; });
    };

    std::optional<std::string> excerpt;
    std::optional<VisualContextStatus> failure;
    try {
        excerpt = co_await generator->generateScreenContext(snapshot, onStageChange);
    } catch (const foundation::CancellationError&) {
        co_return;
    } catch (const ScreenshotContextGenerationError& error) {
        failure = error.kind() == ScreenshotContextGenerationError::Kind::unavailable
                      ? VisualContextStatus::unavailable(error.message())
                      : VisualContextStatus::failed(error.message());
    } catch (const std::exception& error) {
        failure = VisualContextStatus::failed(error.what());
    }

    const std::shared_ptr<VisualContextCoordinator> self = weak.lock();
    if (!self) co_return;
    if (failure) {
        self->applyStageStatus(std::move(*failure), sessionID);
        co_return;
    }
    if (foundation::isCurrentTaskCancelled()) co_return;
    self->applyVisualContextExcerpt(
        std::move(*excerpt), sessionID,
        {snapshot.processIdentifier, snapshot.elementIdentifier, snapshot.focusChangeSequence});
    if (refreshAfterwards) self->scheduleVisualContextRefresh(snapshot, sessionID);
}

void VisualContextCoordinator::applyStageStatus(VisualContextStatus status, const foundation::Uuid& sessionID)
{
    if (!activeAugmentationSession_ || activeAugmentationSession_->sessionID != sessionID) return;
    const bool isFailure = status.kind() == VisualContextStatus::Kind::unavailable ||
                           status.kind() == VisualContextStatus::Kind::failed;
    if (isFailure) {
        std::string message = DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(status.message()));
        status = status.kind() == VisualContextStatus::Kind::unavailable
                     ? VisualContextStatus::unavailable(std::move(message))
                     : VisualContextStatus::failed(std::move(message));
        activeAugmentationSession_->excerpt.reset();
        latestExcerpt_.reset();
    }
    activeAugmentationSession_->status = status;
    publish(std::move(status));
}

void VisualContextCoordinator::applyVisualContextExcerpt(std::string text, const foundation::Uuid& sessionID,
                                                         const FocusedInputIdentity& field)
{
    if (!activeAugmentationSession_ || activeAugmentationSession_->sessionID != sessionID ||
        !activeAugmentationSession_->belongsTo(field))
        return;
    activeAugmentationSession_->status = VisualContextStatus::ready();
    activeAugmentationSession_->excerpt = VisualContextExcerpt{text};
    latestExcerpt_ = std::move(text);
    publish(VisualContextStatus::ready());
    if (onInjectedContextReady && activeAugmentationSession_)
        onInjectedContextReady({activeAugmentationSession_->processIdentifier,
                                activeAugmentationSession_->elementIdentifier,
                                activeAugmentationSession_->focusChangeSequence});
}

void VisualContextCoordinator::scheduleVisualContextRefresh(const FocusedInputSnapshot& snapshot,
                                                            const foundation::Uuid& sessionID)
{
    if (refreshTask_) refreshTask_->cancel();
    refreshTask_ = refreshAfterDelay(weak_from_this(), snapshot, sessionID);
}

foundation::Task<void> VisualContextCoordinator::refreshAfterDelay(std::weak_ptr<VisualContextCoordinator> weak,
                                                                   FocusedInputSnapshot snapshot,
                                                                   foundation::Uuid sessionID)
{
    double interval = 0;
    if (const std::shared_ptr<VisualContextCoordinator> self = weak.lock()) {
        interval = self->screenshotContextGenerator_->configuration.refreshIntervalSeconds;
        if (self->isOnBatteryProvider && self->isOnBatteryProvider()) interval *= batteryRefreshFactor;
    } else {
        co_return;
    }
    co_await foundation::sleepFor(interval);
    const std::shared_ptr<VisualContextCoordinator> self = weak.lock();
    if (!self || !self->activeAugmentationSession_ || self->activeAugmentationSession_->sessionID != sessionID ||
        !self->screenRecordingPermissionProvider_())
        co_return;
    // The running capture takes the place of this wait, so that a reset cancels it.
    self->refreshTask_ = captureVisualContext(weak, snapshot, sessionID, true);
}

void VisualContextCoordinator::resetVisualContext(bool clearCache)
{
    cancelTasks();
    activeAugmentationSession_.reset();
    latestExcerpt_.reset();
    if (clearCache) {
        screenshotContextGenerator_->extractionCache.entries.clear();
        publish(VisualContextStatus::idle());
    }
}

std::optional<std::string> VisualContextCoordinator::visualContextExcerpt(const FocusedInputContext& context)
{
    if (!activeAugmentationSession_ || !activeAugmentationSession_->belongsTo(context) ||
        activeAugmentationSession_->status.kind() != VisualContextStatus::Kind::ready ||
        !activeAugmentationSession_->excerpt)
        return std::nullopt;
    return activeAugmentationSession_->excerpt->text;
}

void VisualContextCoordinator::publish(VisualContextStatus status)
{
    status_ = std::move(status);
    if (onStateChange) onStateChange(status_, latestExcerpt_);
}

}  // namespace quillora
