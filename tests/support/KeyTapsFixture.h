#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CapturedInputEvent.h"
#include "core/ShortcutType.h"
#include "input/AcceptanceTapCoordinating.h"
#include "input/InputMonitor.h"
#include "input/InputSuppressionController.h"
#include "input/KeystrokeEditAction.h"
#include "input/SuggestionAcceptanceController.h"
#include "platform/InputEvent.h"
#include "platform/ModifierFlags.h"
#include "support/SimulatedDesktopFixture.h"

namespace quillora::testing {

// What reached the suggestion coordinator through either key tap, in order: the call as
// "<tap>.<operation> <argument>" and the key-down serial current during the call.
struct KeyTapReport {
    std::string call;
    std::optional<uint64_t> keyDownSerial;

    bool operator==(const KeyTapReport&) const = default;
};
using KeyTapReports = std::vector<KeyTapReport>;

std::string describe(const KeystrokeEditAction& action);

// A key-down as the simulated keyboard makes it: with the flags the key sets by itself, and
// carrying what it types with these flags unless `characters` (UTF-8) says otherwise.
platform::InputEvent simulatedKeyDown(uint16_t keyCode, ModifierFlags flags = 0,
                                      const std::optional<std::string>& characters = std::nullopt);

// The coordinator as the acceptance tap sees it: answers canAcceptSuggestion as set and
// records every call ("accept.canAcceptSuggestion", "accept.handleAcceptKey word",
// "accept.holdForScreenshotShortcut", "accept.handlePassThroughKey insert \"a\"",
// "accept.handlePointerPress").
class RecordingAcceptanceCoordinator final : public AcceptanceTapCoordinating {
public:
    explicit RecordingAcceptanceCoordinator(std::shared_ptr<KeyTapReports> reports) : reports_(std::move(reports)) {}

    bool acceptable = false;

    bool canAcceptSuggestion() override;
    bool handleAcceptKey(ShortcutType shortcut) override;
    void holdForScreenshotShortcut() override;
    void handlePassThroughKey(const KeystrokeEditAction& action) override;
    void handlePointerPress() override;

private:
    void record(std::string call);

    std::shared_ptr<KeyTapReports> reports_;
};

// Both key taps over the simulated desktop (TextEdit's text area is focused): the input
// monitor, whose callbacks report as "monitor.onEvent <kind>" and "monitor.suppressed", and
// the acceptance tap connected to a recording coordinator. Neither tap is started.
struct KeyTapsFixture : SimulatedDesktopFixture {
    // Which tap is created, and so started, first; the other sees every key first.
    enum class Creation { monitorThenAcceptance, acceptanceThenMonitor };

    KeyTapsFixture();

    // Starts both taps in the order given.
    void startBoth(Creation creation);
    // Installs the monitor's three callbacks, which record what reaches them; onEvent
    // answers what `consumes` answers.
    void installMonitorCallbacks();

    // The user presses and releases a key; everything it causes is delivered.
    void press(uint16_t keyCode, ModifierFlags flags = 0, const std::optional<std::string>& characters = std::nullopt);
    // The user types the text; everything it causes is delivered.
    void type(std::string_view text);
    // The program posts a key-down and key-up of key 0 carrying `characters`, tagged or not,
    // as the inserter does; they are delivered.
    void post(const std::string& characters, bool tagged = true);

    // The calls of the reports, without serials.
    std::vector<std::string> calls() const;
    // The text of TextEdit's text area.
    const std::string& fieldText() const;
    // How many key-downs reached an application.
    std::size_t keyDownsDelivered() const;
    platform::EventTap& onlyTap() const;

    std::shared_ptr<KeyTapReports> reports = std::make_shared<KeyTapReports>();
    bool inputMonitoringGranted = true;
    // What the monitor's shouldProcessEvent answers.
    bool processesEvents = true;
    // What the monitor's onEvent answers.
    std::function<bool(const CapturedInputEvent&)> consumes = [](const CapturedInputEvent&) { return false; };
    std::shared_ptr<InputSuppressionController> suppression = std::make_shared<InputSuppressionController>();
    std::shared_ptr<InputMonitor> monitor;
    std::shared_ptr<RecordingAcceptanceCoordinator> coordinator =
        std::make_shared<RecordingAcceptanceCoordinator>(reports);
    std::shared_ptr<SuggestionAcceptanceController> acceptance;
};

}  // namespace quillora::testing
