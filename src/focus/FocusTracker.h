#pragma once

#include <functional>

#include "core/FocusSnapshot.h"
#include "input/CapturedInputEvent.h"

namespace quillora {

// Reads the focused field of the frontmost application and keeps the last snapshot read.
// This form reads through a capture function given at construction, one read per poll; it has
// no timer of its own. Main thread only.
class FocusTracker {
public:
    // Reads the focused field now.
    using Capture = std::function<FocusSnapshot()>;
    // Feeds a key-down to the keystroke fallback; true when that changed what a capture
    // gives.
    using KeystrokeRecorder = std::function<bool(const CapturedInputEvent&)>;

    // Before the first poll the tracker knows no application and no field.
    static FocusSnapshot initialSnapshot();

    explicit FocusTracker(Capture capture, KeystrokeRecorder keystrokeRecorder = {});

    // Called when a poll stores a snapshot different from the stored one.
    std::function<void(const FocusSnapshot&)> onSnapshotChange;

    const FocusSnapshot& snapshot() const { return snapshot_; }

    // Captures once; a snapshot that differs from the stored one is stored and reported
    // through onSnapshotChange.
    void poll();

    // Hands a key-down to the keystroke recorder; false without one.
    bool recordKeystroke(const CapturedInputEvent& event);

private:
    Capture capture_;
    KeystrokeRecorder keystrokeRecorder_;
    FocusSnapshot snapshot_ = initialSnapshot();
};

}  // namespace quillora
