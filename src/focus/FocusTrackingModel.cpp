#include "focus/FocusTrackingModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/PowerSourceMonitor.h"
#include "focus/FocusApplicationNote.h"
#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/Font.h"
#include "platform/TextMeasurer.h"
#include "platform/Workspace.h"
#include "text/TextDirection.h"

namespace quillora {

namespace {

// How many characters at the end of the predicted text show that the field caught up.
constexpr size_t caughtUpSuffixCharacters = 8;
// How long a prediction counts without the field catching up.
constexpr double optimisticLifetime = 0.5;

}  // namespace

std::shared_ptr<FocusTrackingModel> FocusTrackingModel::create(FocusTracker::Desktop desktop,
                                                               const platform::UserDefaults& defaults, bool debug)
{
    const auto pushSwitch = defaults.value(pushObserverDefaultsKey);
    desktop.usesPushObserver = pushSwitch && pushSwitch->boolValue().value_or(false);
    if (!desktop.isOnBatteryProvider) {
        desktop.isOnBatteryProvider = [] { return PowerSourceMonitor::shared().isOnBattery(); };
    }
    std::optional<std::string> ignored = desktop.ignoredBundleIdentifier;
    platform::Workspace& workspace = desktop.workspace;
    return make(FocusTracker::create(std::move(desktop)), std::move(ignored), debug,
                [&workspace](const std::string& bundleIdentifier) {
                    return !workspace.runningApplications(bundleIdentifier).empty();
                });
}

std::shared_ptr<FocusTrackingModel> FocusTrackingModel::create(FocusTracker::Capture capture,
                                                               FocusTracker::KeystrokeRecorder keystrokeRecorder)
{
    return make(FocusTracker::create(std::move(capture), std::move(keystrokeRecorder)), std::nullopt, false);
}

std::shared_ptr<FocusTrackingModel> FocusTrackingModel::make(std::shared_ptr<FocusTracker> tracker,
                                                             std::optional<std::string> ignoredBundleIdentifier,
                                                             bool debug, ApplicationRunningCheck isApplicationRunning)
{
    std::shared_ptr<FocusTrackingModel> model(
        new FocusTrackingModel(std::move(tracker), std::move(ignoredBundleIdentifier), debug));
    model->isApplicationRunning_ = std::move(isApplicationRunning);
    const std::weak_ptr<FocusTrackingModel> weak = model;
    model->tracker_->onSnapshotChange = [weak](const FocusSnapshot& changed) {
        if (auto self = weak.lock()) {
            self->setSnapshot(self->effectiveSnapshot(changed));
            self->noteExternalApplication(changed);
        }
    };
    model->tracker_->onPoll = [weak](const FocusPollingEvent& event) {
        if (auto self = weak.lock()) {
            if (self->isDebugEnabled_ || self->latestPollEvent.value() != event) {
                self->latestPollEvent.set(event);
            }
            self->forgetExitedApplication();
        }
    };
    return model;
}

FocusTrackingModel::FocusTrackingModel(std::shared_ptr<FocusTracker> tracker,
                                       std::optional<std::string> ignoredBundleIdentifier, bool debug)
    : tracker_(std::move(tracker)), ignoredBundleIdentifier_(std::move(ignoredBundleIdentifier)),
      isDebugEnabled_(debug), snapshot_(tracker_->snapshot())
{
    noteExternalApplication(tracker_->snapshot());
}

void FocusTrackingModel::noteExternalApplication(const FocusSnapshot& snapshot)
{
    if (snapshot.bundleIdentifier && snapshot.bundleIdentifier != ignoredBundleIdentifier_) {
        latestExternalApplication.set(FocusedApplicationIdentity{snapshot.applicationName, *snapshot.bundleIdentifier});
        // A field that is only blocked for a moment (a password, a selection) needs no word.
        std::optional<std::string> note;
        if (snapshot.capability.kind() == FocusCapability::Kind::unsupported) {
            note = focusApplicationNote(snapshot.applicationName, snapshot.capability.reason());
        }
        if (latestApplicationNote.value() != note) {
            latestApplicationNote.set(std::move(note));
        }
    }
}

void FocusTrackingModel::forgetExitedApplication()
{
    const std::optional<FocusedApplicationIdentity>& latest = latestExternalApplication.value();
    if (!isApplicationRunning_ || !latest) {
        return;
    }
    const double now = foundation::MainExecutor::current().uptime();
    if (now < nextExitCheck_) {
        return;
    }
    nextExitCheck_ = now + exitCheckInterval;
    if (!isApplicationRunning_(latest->bundleIdentifier)) {
        latestExternalApplication.set(std::nullopt);
        if (latestApplicationNote.value()) {
            latestApplicationNote.set(std::nullopt);
        }
    }
}

void FocusTrackingModel::start()
{
    foundation::assertMainThread();
    if (isStarted_) {
        tracker_->poll();
        return;
    }
    isStarted_ = true;
    tracker_->start();
}

void FocusTrackingModel::stop()
{
    foundation::assertMainThread();
    isStarted_ = false;
    tracker_->stop();
}

bool FocusTrackingModel::recordKeystroke(const CapturedInputEvent& event)
{
    foundation::assertMainThread();
    const bool changed = tracker_->recordKeystroke(event);
    if (changed) {
        tracker_->poll();
        FocusSnapshot effective = effectiveSnapshot();
        if (effective != snapshot_.value()) {
            setSnapshot(std::move(effective));
        }
    }
    return changed;
}

void FocusTrackingModel::applyOptimisticTyping(const std::string& characters, std::optional<double> observedCharWidth,
                                               std::optional<double> pressedAt)
{
    foundation::assertMainThread();
    std::string text;
    foundation::Rect caret;
    int32_t processIdentifier = 0;
    std::string elementIdentifier;
    if (isPredictionLive()) {
        text = *optimisticPrecedingText;
        caret = *optimisticCaretRect;
        processIdentifier = *optimisticProcessIdentifier;
        elementIdentifier = *optimisticElementIdentifier;
    } else if (const auto& readAt = tracker_->lastReadingEndedAt(); pressedAt && readAt && *pressedAt < *readAt) {
        // Handled after a reading that may hold it: the next reading tells.
        return;
    } else if (const auto& field = snapshot_.value().context) {
        text = field->precedingText;
        caret = field->caretRect;
        processIdentifier = field->processIdentifier;
        elementIdentifier = field->elementIdentifier;
    } else {
        return;
    }
    const double width = estimatedTypedWidth(characters, observedCharWidth, caret.height);
    TextDirection direction = trailingTextDirection(characters);
    if (direction == TextDirection::none) {
        direction = trailingTextDirection(text);
    }
    caret.x += direction == TextDirection::rightToLeft ? -width : width;

    optimisticPrecedingText = text + characters;
    optimisticCaretRect = caret;
    optimisticProcessIdentifier = processIdentifier;
    optimisticElementIdentifier = elementIdentifier;
    optimisticExpiration = foundation::WallTime::now() + optimisticLifetime;
    setSnapshot(effectiveSnapshot(snapshot_.value()));
}

double FocusTrackingModel::estimatedTypedWidth(std::string_view typed, std::optional<double> observedCharWidth,
                                               double caretHeight)
{
    if (observedCharWidth && *observedCharWidth > 0) {
        return *observedCharWidth * static_cast<double>(foundation::text::characterCount(typed));
    }
    const double pointSize = caretHeight <= 4 ? 14 : std::clamp(0.8 * caretHeight, 11.0, 28.0);
    return platform::TextMeasurer::shared().width(typed, platform::Font::system(pointSize));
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

const FocusSnapshot& FocusTrackingModel::reportedSnapshot() const { return tracker_->snapshot(); }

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
    // While the field lags behind the prediction, what it reports is where the prediction
    // started plus some of the keys. When it reports its whole text before the caret (the caret
    // offset is that text's length), that text must be a proper prefix of the prediction; any
    // other text means the field caught up or went its own way, or the prediction started from
    // a reading that already held the keys (key events handled late, after the field had them)
    // and so holds them twice. The field's own text is then the truth. A field that reports
    // only the end of a longer text has caught up once it ends like the prediction.
    const bool reportsWholeText = reported.selection.location ==
                                  static_cast<int64_t>(text::utf16Length(reported.precedingText));
    const bool lagsBehind =
        reportsWholeText
            ? reported.precedingText.size() < predicted.size() && text::hasPrefix(predicted, reported.precedingText)
            : text::characterCount(reported.precedingText) < text::characterCount(predicted) ||
                  !text::hasSuffix(reported.precedingText, text::suffix(predicted, caughtUpSuffixCharacters));
    if (!lagsBehind) {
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
