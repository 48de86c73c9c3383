#include "app/PowerConditionMonitor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "foundation/CancellationToken.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"

namespace quillora {

std::shared_ptr<PowerConditionMonitor> PowerConditionMonitor::create(
    platform::PowerState& powerState, std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
    platform::UserDefaults& userDefaults, std::shared_ptr<platform::ModalAlerts> alerts)
{
    return std::shared_ptr<PowerConditionMonitor>(
        new PowerConditionMonitor(powerState, std::move(suggestionSettings), userDefaults, std::move(alerts)));
}

PowerConditionMonitor::PowerConditionMonitor(platform::PowerState& powerState,
                                             std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                                             platform::UserDefaults& userDefaults,
                                             std::shared_ptr<platform::ModalAlerts> alerts)
    : powerState_(powerState), suggestionSettings_(std::move(suggestionSettings)), userDefaults_(userDefaults),
      alerts_(std::move(alerts))
{
}

PowerConditionMonitor::~PowerConditionMonitor()
{
    // A notice still waiting for its delay ends there; one on screen runs on without us.
    if (noticeTask_) {
        noticeTask_->cancel();
    }
}

void PowerConditionMonitor::start()
{
    if (!isObserving_) {
        isObserving_ = true;
        const std::weak_ptr<PowerConditionMonitor> weakSelf = weak_from_this();
        const auto evaluateLater = [weakSelf] {
            if (const auto self = weakSelf.lock()) {
                self->evaluateSoon();
            }
        };
        observers_.insert(powerState_.thermalStateChanges().sink([evaluateLater](auto) { evaluateLater(); }));
        observers_.insert(powerState_.lowPowerModeChanges().sink([evaluateLater](bool) { evaluateLater(); }));
        pollTimer_.emplace(pollInterval, evaluateLater);
    }
    evaluate();
}

void PowerConditionMonitor::evaluateSoon()
{
    foundation::MainExecutor::current().post([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock()) {
            self->evaluate();
        }
    });
}

void PowerConditionMonitor::evaluate()
{
    if (!suggestionSettings_->isAutomaticLowPowerModeEnabled.value()) {
        suggestionSettings_->setAutomaticLowPowerModeActive(false);
        return;
    }
    const std::optional<std::string> reason = powerConditionDescription(currentConditions().snapshot());
    const bool wasActive = suggestionSettings_->isAutomaticLowPowerModeActive.value();
    suggestionSettings_->setAutomaticLowPowerModeActive(reason.has_value());
    if (reason && !wasActive) {
        presentNoticeIfNeeded(*reason);
    }
}

PowerCondition PowerConditionMonitor::currentConditions() const
{
    return {.lowPowerModeEnabled = powerState_.isLowPowerModeEnabled(),
            .thermalState = powerState_.thermalState(),
            .battery = readBatteryState(powerState_)};
}

BatteryState PowerConditionMonitor::readBatteryState(platform::PowerState& powerState)
{
    const std::optional<platform::PowerSourceSnapshot> snapshot = powerState.powerSources();
    if (!snapshot) {
        return {};
    }
    for (const platform::PowerSourceDescription& source : snapshot->sources) {
        if (source.powerSourceState == platform::kBatteryPowerState) {
            return {.kind = BatteryState::Kind::onBattery, .levelPercent = batteryLevelPercent(source)};
        }
        if (source.powerSourceState == platform::kACPowerState) {
            return {.kind = BatteryState::Kind::onMains, .levelPercent = std::nullopt};
        }
    }
    return {};
}

std::optional<int64_t> PowerConditionMonitor::batteryLevelPercent(const platform::PowerSourceDescription& source)
{
    if (!source.currentCapacity || !source.maxCapacity || *source.maxCapacity < 1) {
        return std::nullopt;
    }
    const double percent =
        std::round(static_cast<double>(*source.currentCapacity) / static_cast<double>(*source.maxCapacity) * 100.0);
    return static_cast<int64_t>(std::clamp(percent, 0.0, 100.0));
}

void PowerConditionMonitor::presentNoticeIfNeeded(const std::string& reason)
{
    if (foundation::ProcessInfo::current().isRunningTests() || isPresentingNotice_ ||
        userDefaults_.boolValue(noticeShownKey).value_or(false)) {
        return;
    }
    isPresentingNotice_ = true;
    // Written before the wait: conditions that clear meanwhile never bring the notice back.
    userDefaults_.set(noticeShownKey, true);
    noticeTask_ = runNotice(weak_from_this(), reason);
}

foundation::Task<void> PowerConditionMonitor::runNotice(std::weak_ptr<PowerConditionMonitor> weakSelf,
                                                        std::string reason)
{
    try {
        co_await foundation::sleepFor(noticeDelay);
    } catch (const foundation::CancellationError&) {
        // A cancelled wait counts as finished.
    }
    std::shared_ptr<PowerConditionMonitor> self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    if (self->suggestionSettings_->isAutomaticLowPowerModeEnabled.value() &&
        self->suggestionSettings_->isAutomaticLowPowerModeActive.value()) {
        // The alert may stay open for long: the monitor is not kept alive meanwhile.
        foundation::Task<void> notice = presentNotice(self->suggestionSettings_, self->alerts_, std::move(reason));
        self.reset();
        try {
            co_await notice;
        } catch (const std::exception&) {
            // An alert that went away unanswered changes nothing.
        }
        self = weakSelf.lock();
    }
    if (self) {
        self->isPresentingNotice_ = false;
    }
}

foundation::Task<void> PowerConditionMonitor::presentNotice(std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                                                            std::shared_ptr<platform::ModalAlerts> alerts,
                                                            std::string reason)
{
    alerts->activateIgnoringOtherApps();
    const std::size_t pressed = co_await alerts->runModal(
        {.messageText = "Quillora switched to Low Power Mode",
         .informativeText = reason +
                            " Quillora will wait a little longer before generating suggestions and release local "
                            "models sooner while idle.",
         .buttons = {"Keep On", "Never Auto-Enable"}});
    if (pressed == 1) {
        suggestionSettings->setAutomaticLowPowerModeEnabled(false);
    }
}

}  // namespace quillora
