#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/CapturedInputEvent.h"
#include "core/FocusPollingEvent.h"
#include "core/FocusSnapshot.h"
#include "focus/CalendarAccessibilityCaptureGuard.h"
#include "focus/ChromiumAXWakeService.h"
#include "focus/FocusPlatformServices.h"
#include "focus/FocusPollBackoff.h"
#include "focus/FocusSnapshotResolver.h"
#include "focus/FocusedInputPollingSignature.h"
#include "focus/KeystrokeTextFallback.h"
#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/AccessibilityObserver.h"
#include "platform/Workspace.h"

namespace quillora {

// The result of one capture.
struct FocusCaptureResult {
    FocusSnapshot snapshot;
    // The capture moved to another field, or lost the field focused before.
    bool didChangeFocusedInput = false;
};

class FocusTracker;

void focusTrackerObserverCallback(const platform::AccessibilityElement& element, std::string_view notification,
                                  void* context);

// The context of the push observer's notification registrations: it leads back to the tracker
// while the tracker lives. One per observer.
struct AXObserverRefconBox {
    std::weak_ptr<FocusTracker> tracker;
};

// Follows the focused field of the frontmost application: polls on a main-executor timer that
// stretches while nothing changes (and, with the push observer, on accessibility
// notifications), captures the field through the snapshot resolver, keeps the focus-change
// sequence and reports every poll. Main thread only; create it with create(), since its timers
// and notices hold it weakly.
class FocusTracker : public std::enable_shared_from_this<FocusTracker> {
public:
    // Reads the focused field now; stands in for the desktop capture.
    using Capture = std::function<FocusSnapshot()>;
    // Feeds a key-down to the keystroke fallback of an injected capture; true when that changed
    // what a capture gives.
    using KeystrokeRecorder = std::function<bool(const CapturedInputEvent&)>;

    // What the tracker reads the desktop through, and its settings.
    struct Desktop {
        FocusPlatformServices services;
        platform::Workspace& workspace;
        // Whether the accessibility permission is granted.
        std::function<bool()> permissionProvider;
        // The program's own bundle identifier: its windows are never completed in.
        std::optional<std::string> ignoredBundleIdentifier;
        // Whether the machine runs on battery power.
        std::function<bool()> isOnBatteryProvider;
        bool usesPushObserver = false;
        // The Calendar guard; the process's shared one when null.
        CalendarAccessibilityCaptureGuard* calendarGuard = nullptr;
        // Recognises browser shells not known by bundle identifier; the shared classifier when
        // empty.
        ChromiumAXWakeService::ShellClassifier isBrowserShellBacked;
        // Hands the key events that have already come to the key taps, before the field is
        // read: a reading that holds a key the coordinator has not seen yet would have that key
        // counted twice when it comes.
        std::function<void()> deliverPendingInput;
    };

    // Before the first poll the tracker knows no application and no field.
    static FocusSnapshot initialSnapshot();

    static std::shared_ptr<FocusTracker> create(Desktop desktop);
    // A tracker whose captures come from `capture` (which decides the fields itself) and whose
    // keystrokes go to `keystrokeRecorder`; it has no desktop of its own.
    static std::shared_ptr<FocusTracker> create(Capture capture, KeystrokeRecorder keystrokeRecorder = {});

    ~FocusTracker();
    FocusTracker(const FocusTracker&) = delete;
    FocusTracker& operator=(const FocusTracker&) = delete;

    // Called when a poll stores a snapshot different from the stored one.
    std::function<void(const FocusSnapshot&)> onSnapshotChange;
    // Called at the end of every completed poll.
    std::function<void(const FocusPollingEvent&)> onPoll;

    const FocusSnapshot& snapshot() const { return snapshot_; }

    // The base interval before back-off, in seconds. Written from outside (the poll-interval
    // setting) it holds until the next poll; call rescheduleTimerIfNeeded() after writing it.
    double pollInterval = 0.08;

    // Polls and, unless running already, builds the timer and watches application activation.
    void start();
    // Drops the timer, the activation watch and the push observer; counters stay.
    void stop();
    // One polling pass: capture, change detection, interval decision, poll event.
    void poll();
    // When the last reading of the field ended, on the main executor's uptime clock: a key
    // pressed before then may already be in what it read.
    std::optional<double> lastReadingEndedAt() const { return lastReadingEndedAt_; }
    // Feeds a key-down to the keystroke fallback; true when its buffer changed.
    bool recordKeystroke(const CapturedInputEvent& event);
    // Rebuilds the timer when its period is no longer the base interval times the back-off.
    void rescheduleTimerIfNeeded();

    // --- Read by tests and diagnostics
    bool isRunning() const { return timerRunning_; }
    std::optional<double> scheduledInterval() const { return scheduledInterval_; }
    // How often the timer was built.
    std::int64_t timerBuildCount() const { return timerBuildCount_; }
    std::int64_t pollSequence() const { return pollSequence_; }
    std::uint64_t focusChangeSequence() const { return focusChangeSequence_; }
    const FocusPollBackoff& pollBackoff() const { return pollBackoff_; }
    const KeystrokeTextFallbackBuffer& weChatFallbackBuffer() const { return weChatFallbackBuffer_; }
    bool usesPushObserver() const { return desktop_ && desktop_->usesPushObserver; }
    std::optional<platform::ProcessIdentifier> observedProcessIdentifier() const { return observedProcessIdentifier_; }
    const std::optional<platform::AccessibilityElement>& observedFocusedElement() const
    {
        return observedFocusedElement_;
    }
    bool hasPushObserver() const { return axObserver_ != nullptr; }
    bool isPushCoalescePending() const { return pushCoalesceTimer_.has_value(); }

    // The push observer: follows the frontmost application and its focused element.
    void updatePushObserver();
    void tearDownPushObserver();
    // Polls 0.02 s after the first of a burst of notifications.
    void schedulePushCoalesce();

private:
    FocusTracker(std::optional<Desktop> desktop, Capture capture, KeystrokeRecorder keystrokeRecorder);

    // Names the application and the verdict on its focus in the debug output when either
    // changed: why a field takes no suggestions, in words the user can act on.
    void reportCapability();
    FocusCaptureResult captureSnapshot();
    FocusCaptureResult captureFromDesktop();
    // Forgets the focused field; true when there was one.
    bool resetFocusedInputSignature();
    // Whether a field whose signature differs from the last one's only in its frame is the last
    // field's own accessibility object, moved or resized.
    bool isSameFieldResized(const FocusedInputPollingSignature& signature, const std::string& elementIdentifier) const;
    std::optional<FocusCaptureResult> weChatFallbackSnapshot(const std::optional<FocusSnapshot>& resolved,
                                                             const platform::RunningApplication& application);
    std::optional<foundation::Rect> focusedWindowFrame(const platform::RunningApplication& application);
    bool emptyWeChatBuffer();
    void scheduleTimer();
    void armTimer(double period);
    void handleActivation();

    std::optional<Desktop> desktop_;
    Capture capture_;
    KeystrokeRecorder keystrokeRecorder_;
    std::unique_ptr<FocusSnapshotResolver> resolver_;
    std::unique_ptr<ChromiumAXWakeService> wakeService_;

    FocusSnapshot snapshot_ = initialSnapshot();
    std::optional<std::pair<std::optional<std::string>, FocusCapability>> reportedCapability_;
    // The process in front without a focused element, and since when (uptime).
    std::pair<platform::ProcessIdentifier, double> frontmostSince_{0, 0};
    bool timerRunning_ = false;
    foundation::TimerHandle timer_;
    std::optional<double> scheduledInterval_;
    std::int64_t timerBuildCount_ = 0;
    foundation::Subscription activationSubscription_;
    std::int64_t pollSequence_ = 0;
    std::optional<double> lastReadingEndedAt_;
    bool deliveringInput_ = false;
    FocusPollBackoff pollBackoff_;
    std::uint64_t focusChangeSequence_ = 0;
    std::optional<FocusedInputPollingSignature> lastFocusedInputSignature_;
    // The accessibility object of the last focused field: a field whose frame changed but whose
    // object did not (a text view grown by a line as the user types) is still the same field.
    std::string lastFocusedElementIdentifier_;
    KeystrokeTextFallbackBuffer weChatFallbackBuffer_;

    std::unique_ptr<platform::AccessibilityObserver> axObserver_;
    std::shared_ptr<AXObserverRefconBox> axObserverRefconBox_;
    std::optional<platform::ProcessIdentifier> observedProcessIdentifier_;
    std::optional<platform::AccessibilityElement> observedFocusedElement_;
    std::optional<foundation::TimerHandle> pushCoalesceTimer_;
};

}  // namespace quillora
