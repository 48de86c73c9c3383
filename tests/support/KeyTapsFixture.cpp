#include "support/KeyTapsFixture.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/Utf8.h"
#include "input/KeyDownDeliveryScope.h"
#include "input/SyntheticEventTag.h"
#include "platform/USKeyboardLayout.h"

namespace quillora::testing {

std::string describe(const KeystrokeEditAction& action)
{
    switch (action.kind()) {
    case KeystrokeEditAction::Kind::insert: return "insert \"" + action.text() + "\"";
    case KeystrokeEditAction::Kind::deleteBackward: return "deleteBackward";
    case KeystrokeEditAction::Kind::deleteForward: return "deleteForward";
    case KeystrokeEditAction::Kind::other: return "other";
    }
    return "?";
}

platform::InputEvent simulatedKeyDown(uint16_t keyCode, ModifierFlags flags,
                                      const std::optional<std::string>& characters)
{
    platform::InputEvent event;
    event.keyCode = keyCode;
    event.flags = flags | platform::USKeyboardLayout::inherentFlags(keyCode);
    event.characters = characters ? foundation::text::toUtf16(*characters)
                                  : platform::USKeyboardLayout::characters(keyCode, flags);
    return event;
}

bool RecordingAcceptanceCoordinator::canAcceptSuggestion()
{
    record("accept.canAcceptSuggestion");
    return acceptable;
}

bool RecordingAcceptanceCoordinator::handleAcceptKey(ShortcutType shortcut)
{
    record("accept.handleAcceptKey " + std::string(toRawValue(shortcut)));
    return true;
}

void RecordingAcceptanceCoordinator::holdForScreenshotShortcut() { record("accept.holdForScreenshotShortcut"); }

void RecordingAcceptanceCoordinator::handlePassThroughKey(const KeystrokeEditAction& action)
{
    record("accept.handlePassThroughKey " + describe(action));
}

void RecordingAcceptanceCoordinator::handlePointerPress() { record("accept.handlePointerPress"); }

void RecordingAcceptanceCoordinator::record(std::string call)
{
    reports_->push_back({std::move(call), currentKeyDownSerial()});
}

KeyTapsFixture::KeyTapsFixture()
    : monitor(InputMonitor::create(
          eventTaps, [this] { return inputMonitoringGranted; }, suppression)),
      acceptance(SuggestionAcceptanceController::create(eventTaps))
{
    acceptance->suggestionCoordinator = coordinator;
}

void KeyTapsFixture::startBoth(Creation creation)
{
    if (creation == Creation::monitorThenAcceptance) {
        monitor->start();
        acceptance->start();
    } else {
        acceptance->start();
        monitor->start();
    }
}

void KeyTapsFixture::installMonitorCallbacks()
{
    monitor->onEvent = [this](const CapturedInputEvent& event) {
        reports->push_back({"monitor.onEvent " + std::string(toRawValue(event.kind)), currentKeyDownSerial()});
        return consumes(event);
    };
    monitor->onSuppressedSyntheticInput = [this] {
        reports->push_back({"monitor.suppressed", currentKeyDownSerial()});
    };
    monitor->shouldProcessEvent = [this] { return processesEvents; };
}

void KeyTapsFixture::press(uint16_t keyCode, ModifierFlags flags, const std::optional<std::string>& characters)
{
    userInput.pressKey(keyCode, flags, characters);
    executor.runUntilIdle();
}

void KeyTapsFixture::type(std::string_view text)
{
    userInput.typeText(text);
    executor.runUntilIdle();
}

void KeyTapsFixture::post(const std::string& characters, bool tagged)
{
    for (const bool keyDown : {true, false}) {
        std::optional<platform::InputEvent> event = syntheticEvents.createKeyboardEvent(0, keyDown);
        if (!event) {
            throw std::runtime_error("The simulated desktop made no key event.");
        }
        event->characters = foundation::text::toUtf16(characters);
        event->sourceUserData = tagged ? syntheticEventTag : 0;
        syntheticEvents.post(*event);
    }
    executor.runUntilIdle();
}

std::vector<std::string> KeyTapsFixture::calls() const
{
    std::vector<std::string> calls;
    std::ranges::transform(*reports, std::back_inserter(calls), &KeyTapReport::call);
    return calls;
}

const std::string& KeyTapsFixture::fieldText() const { return desktop.textField(standard.textEdit.textArea).text; }

std::size_t KeyTapsFixture::keyDownsDelivered() const
{
    return static_cast<std::size_t>(std::ranges::count_if(applicationInput.handledEvents(), [](const auto& handled) {
        return handled.event.type == platform::InputEventType::keyDown;
    }));
}

platform::EventTap& KeyTapsFixture::onlyTap() const
{
    const std::vector<platform::EventTap*> taps = eventTaps.taps();
    if (taps.size() != 1) {
        throw std::logic_error("Expected exactly one event tap.");
    }
    return *taps.front();
}

}  // namespace quillora::testing
