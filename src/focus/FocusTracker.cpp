#include "focus/FocusTracker.h"

#include <utility>

#include "foundation/MainExecutor.h"

namespace quillora {

FocusSnapshot FocusTracker::initialSnapshot()
{
    return FocusSnapshot{
        .applicationName = "No active application",
        .capability = FocusCapability::unsupported("No focused text input"),
    };
}

FocusTracker::FocusTracker(Capture capture, KeystrokeRecorder keystrokeRecorder)
    : capture_(std::move(capture)), keystrokeRecorder_(std::move(keystrokeRecorder))
{
}

void FocusTracker::poll()
{
    foundation::assertMainThread();
    FocusSnapshot captured = capture_();
    if (captured == snapshot_) {
        return;
    }
    snapshot_ = std::move(captured);
    if (onSnapshotChange) {
        onSnapshotChange(snapshot_);
    }
}

bool FocusTracker::recordKeystroke(const CapturedInputEvent& event)
{
    foundation::assertMainThread();
    return keystrokeRecorder_ ? keystrokeRecorder_(event) : false;
}

}  // namespace quillora
