#pragma once

#include "core/OverlayState.h"
#include "core/ShortcutType.h"
#include "foundation/MainExecutor.h"
#include "foundation/Publisher.h"
#include "foundation/Subscription.h"
#include "platform/EventTaps.h"

#include <functional>
#include <set>
#include <string_view>
#include <vector>

namespace quillora {

class SuggestionSettingsModel;

// Decides when the accept shortcuts are held back from the focused application, on desktops
// whose taps can only withhold the keys they were told to hold: from just before the overlay
// shows a suggestion (holdBeforeShowing(), so that an accept key pressed the instant the ghost
// appears is already held) until 1 s after it stops showing one. That outlasts every window in
// which the coordinator may still consume an accept key after the overlay went away (0.8 s
// after an exhausted suggestion, 0.45 s of ownership after an accept); a held key that no
// tap swallows is replayed to the application, so holding a little longer changes nothing
// the user sees.
//
// Main thread only. The taps, the settings and the executor must outlive it.
class AcceptKeyHoldPolicy final {
public:
    // Receives each debug line (without its line break).
    using DebugSink = std::function<void(std::string_view)>;

    static constexpr double holdAfterHiddenSeconds = 1.0;

    AcceptKeyHoldPolicy(platform::EventTaps& eventTaps, SuggestionSettingsModel& settings,
                        foundation::MainExecutor& executor, DebugSink debugSink = nullptr);
    ~AcceptKeyHoldPolicy();
    AcceptKeyHoldPolicy(const AcceptKeyHoldPolicy&) = delete;
    AcceptKeyHoldPolicy& operator=(const AcceptKeyHoldPolicy&) = delete;

    // Follows the overlay state and the accept shortcuts from now on.
    void start(foundation::Publisher<OverlayState> overlayState);
    // Lets go of every held chord and follows nothing more.
    void stop();
    // Holds the chords now, while started: the overlay is about to show a suggestion.
    void holdBeforeShowing();

    bool isHolding() const { return holding_; }

private:
    struct Shortcut {
        ShortcutType type;
        platform::KeyChord chord;
    };

    std::vector<Shortcut> shortcuts() const;
    void overlayChanged(bool visible);
    void hold();
    void release();
    void scheduleShortcutRefresh();

    platform::EventTaps& eventTaps_;
    SuggestionSettingsModel& settings_;
    foundation::MainExecutor& executor_;
    DebugSink debugSink_;
    foundation::SubscriptionBag subscriptions_;
    foundation::TimerHandle releaseTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool holding_ = false;
    bool refreshPending_ = false;
    std::vector<platform::KeyChord> held_;
    std::set<platform::KeyChord> reported_;
};

}  // namespace quillora
