#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/CapturedInputEvent.h"
#include "core/SuggestionInputMonitoring.h"
#include "input/InputSuppressionController.h"
#include "platform/EventTaps.h"
#include "platform/InputEvent.h"
#include "platform/KeyCodes.h"
#include "platform/ModifierFlags.h"

namespace quillora {

// The program's ear on the keyboard: an active key tap that hands every real key-down,
// classified as a CapturedInputEvent, to the suggestion coordinator's callbacks and swallows
// it when the coordinator consumed it. The program's own key events (tagged, or still
// expected by the suppression controller) are reported as such instead and always pass.
//
// Main thread only. Made by create(): the tap's callback holds the monitor weakly, so once
// the monitor is gone every key passes untouched. The event taps must outlive it.
class InputMonitor final : public SuggestionInputMonitoring, public std::enable_shared_from_this<InputMonitor> {
public:
    // Whether Input Monitoring is granted now; asked at every start.
    using PermissionProvider = std::function<bool()>;

    static std::shared_ptr<InputMonitor> create(platform::EventTaps& eventTaps, PermissionProvider permissionProvider,
                                                std::shared_ptr<InputSuppressionController> suppressionController);
    ~InputMonitor() override;
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // The three accept shortcuts, kept in step with the settings: Tab, Shift+Tab and Ctrl+Tab
    // until then. The next key-down sees a change.
    uint16_t wordAcceptanceKeyCode = keyCode::tab;
    ModifierFlags wordAcceptanceModifiers = 0;
    uint16_t phraseAcceptanceKeyCode = keyCode::tab;
    ModifierFlags phraseAcceptanceModifiers = modifierFlag::shift;
    uint16_t fullAcceptanceKeyCode = keyCode::tab;
    ModifierFlags fullAcceptanceModifiers = modifierFlag::command;

    const PermissionProvider permissionProvider;
    // Shared with the inserter, which arms it.
    const std::shared_ptr<InputSuppressionController> suppressionController;

    // Installs the tap when permitted (again on every grant): does nothing while a tap
    // exists, removes it when the permission is gone, and stays without a tap, silently,
    // when it cannot be made (the next start tries again).
    void start();
    // Removes the tap; harmless without one.
    void stop();
    bool hasEventTap() const { return eventTap_ != nullptr; }

    // The tap's handler: the event to pass on, or none to swallow it. A tap-disabled notice
    // re-enables the tap and passes back unchanged; only key-downs reach the callbacks.
    std::optional<platform::InputEvent> handle(platform::InputEventType type, const platform::InputEvent& event);
    // What a key-down means for a visible suggestion, with its key code, whole text and
    // unmasked flags.
    CapturedInputEvent classify(const platform::InputEvent& event) const;
    // Whether a key-down is the program's own: it carries the synthetic-event tag, or the
    // suppression controller still expects it. Either way it takes one from an armed count
    // while the window is open, and a count whose window has passed drops to 0.
    bool isSuppressedSyntheticInput(const platform::InputEvent& event);

private:
    InputMonitor(platform::EventTaps& eventTaps, PermissionProvider permissionProvider,
                 std::shared_ptr<InputSuppressionController> suppressionController);

    platform::EventTaps& eventTaps_;
    std::unique_ptr<platform::EventTap> eventTap_;
};

}  // namespace quillora
