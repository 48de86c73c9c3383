#include "settings/controls/KeyRecorderView.h"

#include "core/KeyNames.h"
#include "platform/KeyCodes.h"

namespace quillora {

const std::set<std::uint16_t>& KeyRecorderView::recorderPassThroughKeyCodes()
{
    static const std::set<std::uint16_t> codes{
        keyCode::returnKey, keyCode::keypadEnter, keyCode::deleteBackward, keyCode::deleteForward, keyCode::escape,
        keyCode::leftArrow, keyCode::rightArrow,  keyCode::downArrow,      keyCode::upArrow,
    };
    return codes;
}

namespace {

bool isCancellation(const platform::LocalKeyDown& keyDown)
{
    return keyDown.keyCode == keyCode::escape && (keyDown.modifierFlags & KeyRecorderView::modifierMask) == 0;
}

}  // namespace

bool KeyRecorderView::takes(const platform::LocalKeyDown& keyDown)
{
    return isCancellation(keyDown) || !recorderPassThroughKeyCodes().contains(keyDown.keyCode);
}

KeyRecorderView::KeyRecorderView(platform::LocalKeyDownMonitors& monitors, OnKeyRecorded onKeyRecorded,
                                 OnCancelled onCancelled)
    : monitors_(monitors), onKeyRecorded_(std::move(onKeyRecorded)), onCancelled_(std::move(onCancelled))
{
}

KeyRecorderView::~KeyRecorderView() { stopMonitoring(); }

void KeyRecorderView::startMonitoring()
{
    if (monitor_) {
        return;
    }
    monitor_ = monitors_.addLocalKeyDownMonitor(
        [this](const platform::LocalKeyDown& keyDown) { return handleKeyDown(keyDown); });
}

void KeyRecorderView::stopMonitoring()
{
    if (monitor_) {
        monitors_.removeMonitor(*monitor_);
    }
    monitor_.reset();
}

platform::KeyEventDisposition KeyRecorderView::handleKeyDown(const platform::LocalKeyDown& keyDown)
{
    const ModifierFlags kept = keyDown.modifierFlags & modifierMask;
    if (isCancellation(keyDown)) {
        // The callback may end this recorder: nothing of it is touched afterwards.
        const OnCancelled cancelled = onCancelled_;
        stopMonitoring();
        if (cancelled) {
            cancelled();
        }
        return platform::KeyEventDisposition::swallow;
    }
    if (recorderPassThroughKeyCodes().contains(keyDown.keyCode)) {
        return platform::KeyEventDisposition::pass;
    }
    const std::string label =
        shortcutLabel(keyDown.keyCode, kept, keyCodeDisplayName(keyDown.keyCode, keyDown.charactersIgnoringModifiers));
    const OnKeyRecorded recorded = onKeyRecorded_;
    stopMonitoring();
    recorded(keyDown.keyCode, kept, label);
    return platform::KeyEventDisposition::swallow;
}

}  // namespace quillora
