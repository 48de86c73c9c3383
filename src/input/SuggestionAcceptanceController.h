#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "input/AcceptanceTapCoordinating.h"
#include "input/KeystrokeEditAction.h"
#include "platform/EventTaps.h"
#include "platform/InputEvent.h"
#include "platform/KeyCodes.h"
#include "platform/ModifierFlags.h"

namespace quillora {

// The second key tap, owned by the suggestion coordinator: it takes the three accept
// shortcuts away from the focused application while a suggestion can be accepted, and tells
// the coordinator what every other key-down will do to the field before the key passes on.
// It also asks the coordinator to hold the visible suggestion while the system takes a
// screenshot, and tells it of every mouse button press, which may move the focus. The
// program's own tagged key events pass without a word.
//
// Main thread only. Made by create(): the tap's callback holds the controller weakly, and the
// controller holds its coordinator weakly, so once either is gone every key passes untouched.
// The event taps must outlive it.
class SuggestionAcceptanceController final : public std::enable_shared_from_this<SuggestionAcceptanceController> {
public:
    static constexpr uint16_t tabKeyCode = keyCode::tab;
    // At most this many UTF-16 units of a key's text are reported as typed.
    static constexpr std::size_t maximumInsertedLength = 8;

    static std::shared_ptr<SuggestionAcceptanceController> create(platform::EventTaps& eventTaps);
    ~SuggestionAcceptanceController();
    SuggestionAcceptanceController(const SuggestionAcceptanceController&) = delete;
    SuggestionAcceptanceController& operator=(const SuggestionAcceptanceController&) = delete;

    // Set when the coordinator and the controller are connected; held weakly, so a released
    // coordinator lets every key pass.
    std::weak_ptr<AcceptanceTapCoordinating> suggestionCoordinator;
    // The three accept shortcuts, copied from the settings: Tab, Shift+Tab and Ctrl+Tab until
    // then.
    uint16_t wordAcceptanceKeyCode = tabKeyCode;
    ModifierFlags wordAcceptanceModifiers = 0;
    uint16_t phraseAcceptanceKeyCode = tabKeyCode;
    ModifierFlags phraseAcceptanceModifiers = modifierFlag::shift;
    uint16_t fullAcceptanceKeyCode = tabKeyCode;
    ModifierFlags fullAcceptanceModifiers = modifierFlag::command;

    // Installs and enables the key-down tap; does nothing while running. When the tap cannot
    // be made (no listen access) it stays stopped, silently; the next start tries again.
    void start();
    // Disables and removes the tap; harmless when stopped.
    void stop();
    // Whether the tap is installed and enabled.
    bool isRunning() const { return isRunning_; }

    // The tap's handler: the event to pass on, or none to swallow it. A tap-disabled notice
    // re-enables the tap.
    std::optional<platform::InputEvent> handle(platform::InputEventType type, const platform::InputEvent& event);
    // Whether a press of the chord would be swallowed now: an accept shortcut while the
    // coordinator can accept.
    bool wouldSwallow(platform::KeyChord chord) const;
    // What a key-down that passes does to the focused field.
    static KeystrokeEditAction editAction(uint16_t code, ModifierFlags flags, const platform::InputEvent& event);

private:
    explicit SuggestionAcceptanceController(platform::EventTaps& eventTaps) : eventTaps_(eventTaps) {}

    platform::EventTaps& eventTaps_;
    std::unique_ptr<platform::EventTap> eventTap_;
    bool isRunning_ = false;
};

}  // namespace quillora
