#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/LocalKeyDownMonitors.h"
#include "platform/ModifierFlags.h"

namespace quillora {

// Captures one shortcut, a key with its modifiers, for an accept-shortcut row. While listening
// it watches this application's key-downs: the first recordable key is reported with its
// modifiers (Shift, Control, Option and Command only) and its label in the desktop's notation
// ("Ctrl+Space"), Escape alone cancels, and the navigation and editing keys pass through
// untouched. The monitor is always removed before either callback runs, so a callback may
// destroy the recorder.
class KeyRecorderView {
public:
    using OnKeyRecorded = std::function<void(std::uint16_t keyCode, ModifierFlags modifiers, const std::string& label)>;
    using OnCancelled = std::function<void()>;

    static constexpr std::string_view prompt = "Press a key...";
    static constexpr ModifierFlags modifierMask = modifierFlag::shortcutModifiers;

    // Return, Enter, Delete, Forward Delete, Escape and the four arrows: never recorded.
    static const std::set<std::uint16_t>& recorderPassThroughKeyCodes();

    // Whether a listening recorder swallows the key-down: it records it, or it is Escape alone.
    static bool takes(const platform::LocalKeyDown& keyDown);

    KeyRecorderView(platform::LocalKeyDownMonitors& monitors, OnKeyRecorded onKeyRecorded,
                    OnCancelled onCancelled = {});
    ~KeyRecorderView();
    KeyRecorderView(const KeyRecorderView&) = delete;
    KeyRecorderView& operator=(const KeyRecorderView&) = delete;

    // Installs the monitor unless one is installed already.
    void startMonitoring();
    // Removes the monitor, reporting nothing.
    void stopMonitoring();
    bool isMonitoring() const { return monitor_.has_value(); }

    platform::KeyEventDisposition handleKeyDown(const platform::LocalKeyDown& keyDown);

private:
    platform::LocalKeyDownMonitors& monitors_;
    OnKeyRecorded onKeyRecorded_;
    OnCancelled onCancelled_;
    std::optional<platform::LocalKeyDownMonitors::Token> monitor_;
};

}  // namespace quillora
