#include "focus/FocusTrackingModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "output/CaretContextRepairs.h"

namespace quillora {

namespace {

// How many characters at the end of the predicted text show that the field caught up.
constexpr size_t caughtUpSuffixCharacters = 8;

}  // namespace

std::shared_ptr<FocusTrackingModel> FocusTrackingModel::create(FocusTracker::Capture capture,
                                                               FocusTracker::KeystrokeRecorder keystrokeRecorder)
{
    auto tracker = std::make_unique<FocusTracker>(std::move(capture), std::move(keystrokeRecorder));
    std::shared_ptr<FocusTrackingModel> model(new FocusTrackingModel(std::move(tracker)));
    model->tracker_->onSnapshotChange = [weak =
                                             std::weak_ptr<FocusTrackingModel>(model)](const FocusSnapshot& changed) {
        if (auto self = weak.lock()) {
            self->setSnapshot(self->effectiveSnapshot(changed));
        }
    };
    return model;
}

FocusTrackingModel::FocusTrackingModel(std::unique_ptr<FocusTracker> tracker)
    : tracker_(std::move(tracker)), snapshot_(tracker_->snapshot())
{
}

void FocusTrackingModel::refreshSnapshot()
{
    foundation::assertMainThread();
    tracker_->poll();
    FocusSnapshot effective = effectiveSnapshot();
    if (effective != snapshot_.value()) {
        setSnapshot(std::move(effective));
    }
}

void FocusTrackingModel::setSnapshot(FocusSnapshot snapshot)
{
    foundation::assertMainThread();
    snapshot_.set(std::move(snapshot));
}

FocusSnapshot FocusTrackingModel::effectiveSnapshot() { return effectiveSnapshot(tracker_->snapshot()); }

bool FocusTrackingModel::isPredictionLive() const
{
    return optimisticPrecedingText && optimisticCaretRect && optimisticProcessIdentifier &&
           optimisticElementIdentifier && optimisticExpiration && foundation::WallTime::now() < *optimisticExpiration;
}

FocusSnapshot FocusTrackingModel::effectiveSnapshot(const FocusSnapshot& trackerSnapshot)
{
    if (!isPredictionLive() || !trackerSnapshot.context ||
        trackerSnapshot.context->processIdentifier != *optimisticProcessIdentifier ||
        trackerSnapshot.context->elementIdentifier != *optimisticElementIdentifier) {
        return trackerSnapshot;
    }
    const FocusedInputSnapshot& reported = *trackerSnapshot.context;
    const std::string& predicted = *optimisticPrecedingText;
    namespace text = foundation::text;
    if (text::characterCount(reported.precedingText) >= text::characterCount(predicted) &&
        text::hasSuffix(reported.precedingText, text::suffix(predicted, caughtUpSuffixCharacters))) {
        scheduleClearingPrediction();
        return trackerSnapshot;
    }

    FocusSnapshot merged = trackerSnapshot;
    FocusedInputSnapshot& field = *merged.context;
    field.precedingText = predicted;
    field.selection = CharacterRange{static_cast<int64_t>(text::utf16Length(predicted)), 0};
    foundation::Rect caret = *optimisticCaretRect;
    const foundation::Rect& reportedCaret = reported.caretRect;
    const bool sameLine = std::abs(caret.midY() - reportedCaret.midY()) <=
                          std::max(std::abs(caret.height), std::abs(reportedCaret.height));
    if (sameLine) {
        // The caret never moves back behind where the application already reports it.
        caret.x = trailingTextDirection(predicted) == TextDirection::rightToLeft ? std::min(caret.x, reportedCaret.x)
                                                                                 : std::max(caret.x, reportedCaret.x);
    }
    field.caretRect = caret;
    return merged;
}

void FocusTrackingModel::scheduleClearingPrediction()
{
    // One clearing is enough however often the caught-up field is looked at before it runs.
    if (clearingScheduled_) {
        return;
    }
    clearingScheduled_ = true;
    foundation::MainExecutor::current().post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->clearPrediction();
        }
    });
}

void FocusTrackingModel::clearPrediction()
{
    clearingScheduled_ = false;
    optimisticPrecedingText.reset();
    optimisticCaretRect.reset();
    optimisticProcessIdentifier.reset();
    optimisticElementIdentifier.reset();
    optimisticExpiration.reset();
    setSnapshot(tracker_->snapshot());
}

}  // namespace quillora
