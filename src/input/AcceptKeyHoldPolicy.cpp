#include "input/AcceptKeyHoldPolicy.h"

#include "core/SuggestionSettingsModel.h"
#include "foundation/DebugLog.h"

#include <algorithm>
#include <string>

namespace quillora {

AcceptKeyHoldPolicy::AcceptKeyHoldPolicy(platform::EventTaps& eventTaps, SuggestionSettingsModel& settings,
                                         foundation::MainExecutor& executor, DebugSink debugSink)
    : eventTaps_(eventTaps), settings_(settings), executor_(executor), debugSink_(std::move(debugSink))
{
    if (!debugSink_) {
        debugSink_ = [](std::string_view line) {
            if (foundation::isDebugLogEnabled()) {
                foundation::writeDebugLine(line);
            }
        };
    }
}

AcceptKeyHoldPolicy::~AcceptKeyHoldPolicy() { stop(); }

void AcceptKeyHoldPolicy::start(foundation::Publisher<OverlayState> overlayState)
{
    foundation::assertMainThread();
    stop();
    *alive_ = true;
    started_ = true;
    subscriptions_.insert(overlayState.sink([this](const OverlayState& state) { overlayChanged(state.isVisible()); }));
    // The settings deliver a new value before they hold it, and a shortcut changes its code
    // and then its modifiers: the chords are read once both are in place.
    const auto refresh = [this](const auto&) { scheduleShortcutRefresh(); };
    subscriptions_.insert(settings_.acceptanceKeyCode.publisher().sink(refresh));
    subscriptions_.insert(settings_.acceptanceKeyModifiers.publisher().sink(refresh));
    subscriptions_.insert(settings_.phraseAcceptanceKeyCode.publisher().sink(refresh));
    subscriptions_.insert(settings_.phraseAcceptanceKeyModifiers.publisher().sink(refresh));
    subscriptions_.insert(settings_.fullAcceptanceKeyCode.publisher().sink(refresh));
    subscriptions_.insert(settings_.fullAcceptanceKeyModifiers.publisher().sink(refresh));
}

void AcceptKeyHoldPolicy::stop()
{
    foundation::assertMainThread();
    subscriptions_.cancelAll();
    releaseTimer_.cancel();
    started_ = false;
    *alive_ = false;
    alive_ = std::make_shared<bool>(false);
    refreshPending_ = false;
    if (holding_) {
        release();
    }
}

std::vector<AcceptKeyHoldPolicy::Shortcut> AcceptKeyHoldPolicy::shortcuts() const
{
    std::vector<Shortcut> shortcuts;
    for (const ShortcutType type : allCases<ShortcutType>) {
        const SuggestionSettingsModel::AcceptanceShortcut shortcut = settings_.acceptanceShortcut(type);
        shortcuts.push_back({type, platform::KeyChord::of(shortcut.keyCode, shortcut.modifiers)});
    }
    return shortcuts;
}

void AcceptKeyHoldPolicy::holdBeforeShowing()
{
    if (started_) {
        overlayChanged(true);
    }
}

void AcceptKeyHoldPolicy::overlayChanged(bool visible)
{
    // A press that comes the instant the ghost shows (or goes) is decided as the ghost is.
    eventTaps_.publishHeldChordReadiness();
    if (visible) {
        releaseTimer_.cancel();
        releaseTimer_ = {};
        if (!holding_) {
            hold();
            eventTaps_.publishHeldChordReadiness();
        }
        return;
    }
    if (holding_) {
        releaseTimer_.cancel();
        releaseTimer_ = executor_.runAfter(holdAfterHiddenSeconds, [this, alive = alive_] {
            if (*alive) {
                release();
            }
        });
    }
}

void AcceptKeyHoldPolicy::hold()
{
    const std::vector<Shortcut> wanted = shortcuts();
    std::vector<platform::KeyChord> chords;
    for (const Shortcut& shortcut : wanted) {
        if (std::find(chords.begin(), chords.end(), shortcut.chord) == chords.end()) {
            chords.push_back(shortcut.chord);
        }
    }
    holding_ = true;
    if (chords == held_) {
        return;
    }
    held_ = chords;
    const std::vector<platform::KeyChord> notHeld = eventTaps_.holdKeyChords(chords);
    for (const Shortcut& shortcut : wanted) {
        const bool taken = std::find(notHeld.begin(), notHeld.end(), shortcut.chord) != notHeld.end();
        if (taken && reported_.insert(shortcut.chord).second) {
            debugSink_("[AcceptKeyHoldPolicy] The " + std::string(toRawValue(shortcut.type)) + " shortcut \"" +
                       settings_.acceptanceShortcut(shortcut.type).label +
                       "\" cannot be held: another program holds it.");
        }
    }
}

void AcceptKeyHoldPolicy::release()
{
    holding_ = false;
    held_.clear();
    eventTaps_.holdKeyChords({});
}

void AcceptKeyHoldPolicy::scheduleShortcutRefresh()
{
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    executor_.post([this, alive = alive_] {
        if (!*alive) {
            return;
        }
        refreshPending_ = false;
        if (holding_) {
            hold();
        }
    });
}

}  // namespace quillora
