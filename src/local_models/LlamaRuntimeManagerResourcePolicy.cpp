// How large a runtime the manager loads and when it gives the loaded model back.

#include "local_models/LlamaRuntimeManager.h"

#include "foundation/MainExecutor.h"
#include "local_models/RuntimeHardwareProfile.h"
#include "local_models/RuntimeModelSelection.h"
#include "platform/HardwareInfo.h"

namespace quillora {

using foundation::Task;

LlamaRuntimeConfiguration LlamaRuntimeManager::effectiveConfiguration(bool lowPower, bool ultraLight) const
{
    const LlamaRuntimeConfiguration sized = LlamaRuntimeConfiguration::recommended(
        RuntimeHardwareProfile::current(), platform::HardwareInfo::shared().activeProcessorCount(), lowPower,
        ultraLight);
    LlamaRuntimeConfiguration effective = configuration_;
    effective.contextWindowTokens = sized.contextWindowTokens;
    effective.batchSize = sized.batchSize;
    effective.threadCount = sized.threadCount;
    return effective;
}

void LlamaRuntimeManager::releaseWithStatus(const std::string& status)
{
    stop();
    // Not awaited: a start-up that begins meanwhile has a newer epoch, which this unload
    // never reaches, whichever job the core runs first.
    (void)core_->unload(startupEpoch_);
    setDiagnostic(&LlamaRuntimeDiagnostics::lastLoadStatus, std::optional(status));
}

void LlamaRuntimeManager::updatePowerModes(bool lowPower, bool ultraLight)
{
    foundation::assertMainThread();
    LlamaRuntimeConfiguration next = effectiveConfiguration(lowPower, ultraLight);
    const bool changed = next != activeRuntimeConfiguration_;
    lowPowerModeEnabled_ = lowPower;
    ultraLightModeEnabled_ = ultraLight;
    activeRuntimeConfiguration_ = std::move(next);
    if (changed) {
        releaseWithStatus(ultraLight ? "Released to apply Ultra Light runtime settings"
                                     : "Released to apply performance settings");
    } else {
        scheduleIdleRelease();
    }
}

void LlamaRuntimeManager::releaseForNonLocalEngine()
{
    foundation::assertMainThread();
    if (!cachedRuntime_ && !startupTask_) {
        return;
    }
    releaseWithStatus("Released: the selected engine does not use the local model");
}

void LlamaRuntimeManager::refreshAvailableModels()
{
    foundation::assertMainThread();
    std::vector<RuntimeModelOption> options = runtimeLocator_.installedModels(configuration_);
    std::optional<std::string> resolved = resolveSelectedModelFilename(selectedModelFilename_, std::nullopt, options);
    std::optional<std::string> loaded;
    if (cachedRuntime_) {
        loaded = cachedRuntime_->resolvedRuntime.modelFileURL.filename().string();
    }
    const bool stale = runtimeSelectionIsStale(loaded, startupModelFilename_, resolved, options);
    availableModels_.set(std::move(options));
    selectedModelFilename_ = resolved;
    if (stale) {
        stop();
        (void)core_->unload(startupEpoch_);
        resetRuntimeDiagnostics(resolved ? "Released after local model list changed"
                                         : "Released because no local model is installed");
    }
}

void LlamaRuntimeManager::cancelIdleRelease()
{
    if (idleUnloadTask_) {
        idleUnloadTask_->cancel();
        idleUnloadTask_.reset();
    }
}

void LlamaRuntimeManager::scheduleIdleRelease()
{
    cancelIdleRelease();
    if (!cachedRuntime_ || startupTask_) {
        return;
    }
    double seconds = 180;
    if (ultraLightModeEnabled_) {
        seconds = 60;
    } else if (lowPowerModeEnabled_) {
        seconds = 120;
    } else if (RuntimeHardwareProfile::current().memoryGigabytes > 8) {
        seconds = 600;
    }
    idleUnloadTask_ = runIdleRelease(weak_from_this(), seconds);
}

Task<void> LlamaRuntimeManager::runIdleRelease(WeakSelf weakSelf, double seconds)
{
    try {
        co_await foundation::sleepFor(seconds);
    } catch (const foundation::CancellationError&) {
        co_return;
    }
    const Self self = weakSelf.lock();
    if (!self || foundation::isCurrentTaskCancelled() || !self->cachedRuntime_ || self->startupTask_) {
        co_return;
    }
    self->stop();
    co_await self->core_->unload(self->startupEpoch_);
    self->setDiagnostic(&LlamaRuntimeDiagnostics::lastLoadStatus,
                        std::optional<std::string>(self->lowPowerModeEnabled_ ? "Released after idle in low power mode"
                                                                              : "Released after idle"));
}

void LlamaRuntimeManager::installMemoryPressureSource(platform::MemoryPressureSource& source)
{
    // The source delivers on the main thread; the handling runs in a task of its own after
    // the delivery, and only while the manager still exists.
    memoryPressureSubscription_ =
        source.events().sink([weakSelf = weak_from_this()](const platform::MemoryPressureLevel& level) {
            (void)handleMemoryPressure(weakSelf, level);
        });
}

Task<void> LlamaRuntimeManager::handleMemoryPressure(WeakSelf weakSelf, platform::MemoryPressureLevel level)
{
    const Self self = weakSelf.lock();
    // A start-up in progress is never interrupted by memory pressure.
    if (!self || !self->cachedRuntime_ || self->startupTask_) {
        co_return;
    }
    const std::string label = level == platform::MemoryPressureLevel::critical ? "critical" : "warning";
    const std::string released = self->cachedRuntime_->resolvedRuntime.modelFileURL.filename().string();
    self->stop();
    co_await self->core_->unload(self->startupEpoch_);
    self->setDiagnostic(&LlamaRuntimeDiagnostics::lastLoadStatus,
                        std::optional("Released after " + label + " memory pressure"));
    if (const MemoryPressureReleaseHandler handler = self->onMemoryPressureRuntimeReleased_) {
        handler(MemoryPressureRuntimeRelease{label, released});
    }
}

}  // namespace quillora
