#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/PowerCondition.h"
#include "core/SuggestionSettingsModel.h"
#include "foundation/RepeatingTimer.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "platform/ModalAlerts.h"
#include "platform/PowerState.h"
#include "platform/UserDefaults.h"

namespace quillora {

// Switches the application's automatic Low Power Mode with the machine's condition: the
// system's Low Power Mode, a hot machine or running on battery make it active. The first time
// it becomes active the user is told once, with the offer to never switch it on again.
//
// Main thread only. Create it with create(); its observers, timer and notice hold it weakly
// and end with it. The power state and the user defaults must outlive it.
class PowerConditionMonitor final : public std::enable_shared_from_this<PowerConditionMonitor> {
public:
    static constexpr double pollInterval = 60.0;
    static constexpr double noticeDelay = 0.7;
    static constexpr std::string_view noticeShownKey = "quilloraAutomaticLowPowerModeNoticeShown";

    // `userDefaults` holds the notice key (the standard domain).
    static std::shared_ptr<PowerConditionMonitor> create(platform::PowerState& powerState,
                                                         std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                                                         platform::UserDefaults& userDefaults,
                                                         std::shared_ptr<platform::ModalAlerts> alerts);
    ~PowerConditionMonitor();
    PowerConditionMonitor(const PowerConditionMonitor&) = delete;
    PowerConditionMonitor& operator=(const PowerConditionMonitor&) = delete;

    // Observes Low Power Mode, the thermal state and a 60-second timer the first time; evaluates
    // every time.
    void start();
    // Sets the active flag from the conditions, and schedules the one-time notice when it turns on.
    void evaluate();
    PowerCondition currentConditions() const;
    bool isPresentingNotice() const { return isPresentingNotice_; }

    static BatteryState readBatteryState(platform::PowerState& powerState);
    // Current over maximum capacity in percent, rounded and clamped to 0...100; none when
    // either is missing or the maximum is below 1.
    static std::optional<int64_t> batteryLevelPercent(const platform::PowerSourceDescription& source);

private:
    PowerConditionMonitor(platform::PowerState& powerState, std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                          platform::UserDefaults& userDefaults, std::shared_ptr<platform::ModalAlerts> alerts);

    void evaluateSoon();
    void presentNoticeIfNeeded(const std::string& reason);
    static foundation::Task<void> runNotice(std::weak_ptr<PowerConditionMonitor> weakSelf, std::string reason);
    static foundation::Task<void> presentNotice(std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                                                std::shared_ptr<platform::ModalAlerts> alerts, std::string reason);

    platform::PowerState& powerState_;
    const std::shared_ptr<SuggestionSettingsModel> suggestionSettings_;
    platform::UserDefaults& userDefaults_;
    const std::shared_ptr<platform::ModalAlerts> alerts_;
    foundation::SubscriptionBag observers_;
    bool isObserving_ = false;
    std::optional<foundation::RepeatingTimer> pollTimer_;
    bool isPresentingNotice_ = false;
    std::optional<foundation::Task<void>> noticeTask_;
};

}  // namespace quillora
