#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/FocusSnapshot.h"
#include "core/SuggestionFocusProviding.h"
#include "focus/FocusTracker.h"
#include "foundation/Geometry.h"
#include "foundation/Published.h"
#include "foundation/WallTime.h"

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

    // SuggestionFocusProviding. The publisher delivers every assigned snapshot, also one equal
    // to the one before.
    FocusSnapshot snapshot() const override { return snapshot_.value(); }
    foundation::Publisher<FocusSnapshot> snapshotPublisher() const override { return snapshot_.publisher(); }
    // Polls the tracker and publishes the effective snapshot when it differs from the
    // published one.
    void refreshSnapshot() override;

    // Assigns and publishes the snapshot.
    void setSnapshot(FocusSnapshot snapshot);

    // The tracker's snapshot, or `trackerSnapshot`, with the live prediction merged into its
    // field when the prediction is for that field (process and element) and the field has not
    // caught up with it yet. Once the field ends with the predicted text the prediction is
    // cleared on the main executor, after the current publication.
    FocusSnapshot effectiveSnapshot();
    FocusSnapshot effectiveSnapshot(const FocusSnapshot& trackerSnapshot);

private:
    explicit FocusTrackingModel(std::unique_ptr<FocusTracker> tracker);

    bool isPredictionLive() const;
    void scheduleClearingPrediction();
    void clearPrediction();

    std::unique_ptr<FocusTracker> tracker_;
    foundation::Published<FocusSnapshot> snapshot_;
    bool clearingScheduled_ = false;
};

}  // namespace quillora
