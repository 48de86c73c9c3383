#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/CapturedInputEvent.h"
#include "core/FocusPollingEvent.h"
#include "core/FocusSnapshot.h"
#include "core/FocusedApplicationIdentity.h"
#include "core/SuggestionFocusProviding.h"
#include "focus/FocusTracker.h"
#include "foundation/Geometry.h"
#include "foundation/Published.h"
#include "foundation/WallTime.h"
#include "platform/UserDefaults.h"

namespace quillora {

// The observable face of focus tracking: publishes what its tracker reads, with an optimistic
// prediction of the field merged in. Right after a keystroke or an accepted chunk the host
// application has not yet published its new text, so for half a second the model shows what
// the field will hold (the text before the caret and the caret), until the application's own
// text catches up.
//
// Main thread only. Create it with create(): its tracker's callback and the clearing of a
// prediction hold it weakly.
class FocusTrackingModel final : public SuggestionFocusProviding,
                                 public std::enable_shared_from_this<FocusTrackingModel> {
public:
    // The user-defaults switch of the push observer, read once when the model is built.
    static constexpr std::string_view pushObserverDefaultsKey = "QuilloraFocusPushObserverEnabled";

    // Over the desktop. The desktop's permission provider and own bundle identifier are the
    // model's; its push-observer switch is read from `defaults`, and its battery callback,
    // when empty, asks the shared power-source monitor. With `debug` every poll event is
    // published; without it only one that differs from the last published.
    static std::shared_ptr<FocusTrackingModel> create(FocusTracker::Desktop desktop,
                                                      const platform::UserDefaults& defaults, bool debug = false);
    // Over an injected capture.
    static std::shared_ptr<FocusTrackingModel> create(FocusTracker::Capture capture,
                                                      FocusTracker::KeystrokeRecorder keystrokeRecorder = {});

    FocusTrackingModel(const FocusTrackingModel&) = delete;
    FocusTrackingModel& operator=(const FocusTrackingModel&) = delete;

    // The prediction. It counts (is live) while all five are present and the wall clock is
    // before optimisticExpiration. The coordinator writes them directly and then publishes
    // effectiveSnapshot() with setSnapshot().
    std::optional<std::string> optimisticPrecedingText;
    std::optional<foundation::Rect> optimisticCaretRect;
    std::optional<int32_t> optimisticProcessIdentifier;
    std::optional<std::string> optimisticElementIdentifier;
    std::optional<foundation::WallTime> optimisticExpiration;

    FocusTracker& tracker() { return *tracker_; }

    // How often, at most, the model looks whether the last external application still runs.
    static constexpr double exitCheckInterval = 2.0;

    // The last application other than the program itself that was in front, until it exits.
    foundation::Published<std::optional<FocusedApplicationIdentity>> latestExternalApplication{std::nullopt};
    // Why the focus in that application takes no suggestions, naming it ("FeatherPad: ..."),
    // while it does not; none while it does or nothing is known.
    foundation::Published<std::optional<std::string>> latestApplicationNote{std::nullopt};
    // The tracker's last poll.
    foundation::Published<std::optional<FocusPollingEvent>> latestPollEvent{std::nullopt};

    const std::optional<std::string>& ignoredBundleIdentifier() const { return ignoredBundleIdentifier_; }
    bool isDebugEnabled() const { return isDebugEnabled_; }
    bool isStarted() const { return isStarted_; }

    // The first call starts the tracker; later ones poll once.
    void start();
    void stop();

    // A key-down the coordinator saw: feeds the tracker's keystroke fallback and, when that
    // changed it, polls and publishes a snapshot that differs. Answers the tracker's answer.
    bool recordKeystroke(const CapturedInputEvent& event);
    // Predicts the field after typing `characters` at the caret for the next half second, and
    // publishes the effective snapshot of the published one. A key pressed (`pressedAt`, on the
    // main executor's uptime clock) before the field's last reading ended starts no prediction
    // from that reading: the field may have had the key already, and it would count twice.
    void applyOptimisticTyping(const std::string& characters, std::optional<double> observedCharWidth,
                               std::optional<double> pressedAt = std::nullopt);
    // How far the caret moves for the typed text: the observed character width times the
    // characters, else the text's width in the system font of a size from the caret height.
    static double estimatedTypedWidth(std::string_view typed, std::optional<double> observedCharWidth,
                                      double caretHeight);

    // SuggestionFocusProviding. The publisher delivers every assigned snapshot, also one equal
    // to the one before.
    FocusSnapshot snapshot() const override { return snapshot_.value(); }
    foundation::Publisher<FocusSnapshot> snapshotPublisher() const override { return snapshot_.publisher(); }
    // Polls the tracker and publishes the effective snapshot when it differs from the
    // published one.
    void refreshSnapshot() override;

    // The tracker's last reading as the application reported it, without the prediction.
    const FocusSnapshot& reportedSnapshot() const;

    // Assigns and publishes the snapshot.
    void setSnapshot(FocusSnapshot snapshot);

    // The tracker's snapshot, or `trackerSnapshot`, with the live prediction merged into its
    // field when the prediction is for that field (process and element) and the field has not
    // caught up with it yet. Once the field ends with the predicted text the prediction is
    // cleared on the main executor, after the current publication.
    FocusSnapshot effectiveSnapshot();
    FocusSnapshot effectiveSnapshot(const FocusSnapshot& trackerSnapshot);

private:
    FocusTrackingModel(std::shared_ptr<FocusTracker> tracker, std::optional<std::string> ignoredBundleIdentifier,
                       bool debug);
    // Whether an application with this identifier still runs.
    using ApplicationRunningCheck = std::function<bool(const std::string& bundleIdentifier)>;

    static std::shared_ptr<FocusTrackingModel> make(std::shared_ptr<FocusTracker> tracker,
                                                    std::optional<std::string> ignoredBundleIdentifier, bool debug,
                                                    ApplicationRunningCheck isApplicationRunning = nullptr);
    void noteExternalApplication(const FocusSnapshot& snapshot);
    // Forgets the last external application (and its note) once it no longer runs, looking at
    // most every exitCheckInterval seconds: the tray menu would go on offering the card of an
    // application the user has closed.
    void forgetExitedApplication();

    bool isPredictionLive() const;
    void scheduleClearingPrediction();
    void clearPrediction();

    std::shared_ptr<FocusTracker> tracker_;
    std::optional<std::string> ignoredBundleIdentifier_;
    const bool isDebugEnabled_;
    ApplicationRunningCheck isApplicationRunning_;
    double nextExitCheck_ = 0;
    bool isStarted_ = false;
    foundation::Published<FocusSnapshot> snapshot_;
    bool clearingScheduled_ = false;
};

}  // namespace quillora
