#include "focus/FocusTracker.h"

#include <algorithm>
#include <utility>

#include "focus/AccessibilityElementAccess.h"
#include "focus/DisplayGeometry.h"
#include "foundation/DebugLog.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/ModifierFlags.h"

namespace quillora {

namespace {

// The base polling interval, and the one with the push observer on.
constexpr double basePollInterval = 0.08;
constexpr double pushObserverPollInterval = 0.5;
// Captures slower than these raise the base interval to 0.16 and 0.32 s.
constexpr double slowCaptureMilliseconds = 12;
constexpr double verySlowCaptureMilliseconds = 25;
constexpr double pushCoalesceDelay = 0.02;
constexpr std::int64_t maxIdleCaptureCount = 60;
// How long an application may be in front before its absence from the accessibility bus counts.
constexpr double accessibilityBusJoinSeconds = 10.0;

constexpr std::string_view calendarBundleIdentifier = "com.apple.iCal";

const char* capabilitySummary(const FocusCapability& capability)
{
    switch (capability.kind()) {
    case FocusCapability::Kind::blocked: return "Blocked";
    case FocusCapability::Kind::unsupported: return "Unsupported";
    case FocusCapability::Kind::supported: return "Supported";
    }
    return "Unsupported";
}

FocusSnapshot fieldlessSnapshot(std::string applicationName, std::optional<std::string> bundleIdentifier,
                                FocusCapability capability)
{
    return FocusSnapshot{std::move(applicationName), std::move(bundleIdentifier), std::move(capability), std::nullopt,
                         std::nullopt};
}

}  // namespace

// The push observer's callback: whatever changed, a poll follows shortly.
void focusTrackerObserverCallback(const platform::AccessibilityElement&, std::string_view, void* context)
{
    if (!context) {
        return;
    }
    // The box is valid while its registrations deliver; the task keeps only the weak reference.
    std::weak_ptr<FocusTracker> tracker = static_cast<AXObserverRefconBox*>(context)->tracker;
    foundation::MainExecutor::current().post([tracker] {
        if (auto self = tracker.lock()) {
            self->schedulePushCoalesce();
        }
    });
}

FocusSnapshot FocusTracker::initialSnapshot()
{
    return fieldlessSnapshot("No active application", std::nullopt,
                             FocusCapability::unsupported("No focused text input"));
}

std::shared_ptr<FocusTracker> FocusTracker::create(Desktop desktop)
{
    return std::shared_ptr<FocusTracker>(new FocusTracker(std::move(desktop), {}, {}));
}

std::shared_ptr<FocusTracker> FocusTracker::create(Capture capture, KeystrokeRecorder keystrokeRecorder)
{
    return std::shared_ptr<FocusTracker>(
        new FocusTracker(std::nullopt, std::move(capture), std::move(keystrokeRecorder)));
}

FocusTracker::FocusTracker(std::optional<Desktop> desktop, Capture capture, KeystrokeRecorder keystrokeRecorder)
    : desktop_(std::move(desktop)), capture_(std::move(capture)), keystrokeRecorder_(std::move(keystrokeRecorder))
{
    if (desktop_) {
        resolver_ = std::make_unique<FocusSnapshotResolver>();
        wakeService_ =
            std::make_unique<ChromiumAXWakeService>(desktop_->services.accessibility, desktop_->isBrowserShellBacked);
    }
}

FocusTracker::~FocusTracker()
{
    timer_.cancel();
    if (pushCoalesceTimer_) {
        pushCoalesceTimer_->cancel();
    }
    tearDownPushObserver();
}

// --- Running

void FocusTracker::start()
{
    foundation::assertMainThread();
    const bool wasRunning = timerRunning_;
    poll();
    if (wasRunning) {
        return;
    }
    if (usesPushObserver()) {
        pollInterval = std::max(pollInterval, pushObserverPollInterval);
        scheduleTimer();
        updatePushObserver();
    } else {
        scheduleTimer();
    }
    if (desktop_) {
        activationSubscription_ = desktop_->workspace.didActivateApplication().sink(
            [weak = weak_from_this()](const platform::RunningApplication&) {
                foundation::MainExecutor::current().post([weak] {
                    if (auto self = weak.lock()) {
                        self->handleActivation();
                    }
                });
            });
    }
}

void FocusTracker::stop()
{
    foundation::assertMainThread();
    timer_.cancel();
    timerRunning_ = false;
    scheduledInterval_.reset();
    activationSubscription_.cancel();
    if (usesPushObserver()) {
        tearDownPushObserver();
        if (pushCoalesceTimer_) {
            pushCoalesceTimer_->cancel();
            pushCoalesceTimer_.reset();
        }
    }
}

void FocusTracker::handleActivation()
{
    if (pollInterval != basePollInterval) {
        pollInterval = basePollInterval;
        rescheduleTimerIfNeeded();
    }
    poll();
    if (usesPushObserver()) {
        updatePushObserver();
    }
}

void FocusTracker::scheduleTimer()
{
    timer_.cancel();
    const bool onBattery = desktop_ && desktop_->isOnBatteryProvider && desktop_->isOnBatteryProvider();
    const double period = pollInterval * static_cast<double>(FocusPollBackoff::intervalMultiplier(
                                             onBattery, pollBackoff_.idleCaptureCount));
    scheduledInterval_ = period;
    timerRunning_ = true;
    ++timerBuildCount_;
    armTimer(period);
}

void FocusTracker::armTimer(double period)
{
    timer_ = foundation::MainExecutor::current().runAfter(period, [weak = weak_from_this(), period] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->armTimer(period);
        foundation::MainExecutor::current().post([weak] {
            if (auto tracker = weak.lock()) {
                tracker->poll();
            }
        });
    });
}

void FocusTracker::rescheduleTimerIfNeeded()
{
    if (!timerRunning_) {
        return;
    }
    const bool onBattery = desktop_ && desktop_->isOnBatteryProvider && desktop_->isOnBatteryProvider();
    const double period = pollInterval * static_cast<double>(FocusPollBackoff::intervalMultiplier(
                                             onBattery, pollBackoff_.idleCaptureCount));
    if (!scheduledInterval_ || *scheduledInterval_ != period) {
        scheduleTimer();
    }
}

// --- One poll

void FocusTracker::poll()
{
    foundation::assertMainThread();
    if (desktop_) {
        CalendarAccessibilityCaptureGuard* guard =
            desktop_->calendarGuard ? desktop_->calendarGuard : CalendarAccessibilityCaptureGuard::shared();
        if (guard) {
            guard->start();
            if (guard->isSuppressingCapture) {
                const auto frontmost = desktop_->workspace.frontmostApplication();
                if (frontmost && frontmost->bundleIdentifier == calendarBundleIdentifier) {
                    return;
                }
                guard->isSuppressingCapture = false;
            }
        }
    }

    if (desktop_ && desktop_->deliverPendingInput && !deliveringInput_) {
        deliveringInput_ = true;
        desktop_->deliverPendingInput();
        deliveringInput_ = false;
    }

    // One poll reads the field as it stands now, its capture and what those who hear of a change
    // read of it: an element's attribute read twice gives one answer, asked once.
    std::optional<platform::Accessibility::ReadBatch> batch;
    if (desktop_) {
        batch.emplace(desktop_->services.accessibility);
    }
    foundation::MainExecutor& executor = foundation::MainExecutor::current();
    const double before = executor.uptime();
    ++pollSequence_;
    FocusCaptureResult result = captureSnapshot();
    lastReadingEndedAt_ = executor.uptime();
    const double durationMilliseconds = (*lastReadingEndedAt_ - before) * 1000;

    const bool sameApplication = result.snapshot.bundleIdentifier == snapshot_.bundleIdentifier;
    if (result.snapshot == snapshot_) {
        pollBackoff_.idleCaptureCount = std::min(pollBackoff_.idleCaptureCount + 1, maxIdleCaptureCount);
    } else {
        snapshot_ = result.snapshot;
        reportCapability();
        pollBackoff_.idleCaptureCount = 0;
        if (onSnapshotChange) {
            onSnapshotChange(snapshot_);
        }
    }

    double interval = basePollInterval;
    if (sameApplication) {
        const double base = usesPushObserver() ? pushObserverPollInterval : basePollInterval;
        interval = durationMilliseconds > verySlowCaptureMilliseconds ? std::max(base, 0.32)
                   : durationMilliseconds > slowCaptureMilliseconds   ? std::max(base, 0.16)
                                                                      : base;
    } else {
        pollBackoff_.idleCaptureCount = 0;
    }
    if (interval != pollInterval) {
        pollInterval = interval;
        rescheduleTimerIfNeeded();
    }
    rescheduleTimerIfNeeded();

    if (usesPushObserver()) {
        updatePushObserver();
    }
    if (onPoll) {
        onPoll(FocusPollingEvent{
            .sequence = pollSequence_,
            .focusChangeSequence = focusChangeSequence_,
            .didChangeFocusedInput = result.didChangeFocusedInput,
            .applicationName = result.snapshot.applicationName,
            .capabilitySummary = capabilitySummary(result.snapshot.capability),
            .occurredAt = executor.now(),
            .durationMilliseconds = durationMilliseconds,
            .pollIntervalMilliseconds = pollInterval * 1000,
        });
    }
}

void FocusTracker::reportCapability()
{
    const std::pair<std::optional<std::string>, FocusCapability> verdict{snapshot_.bundleIdentifier,
                                                                         snapshot_.capability};
    if (!foundation::isDebugLogEnabled() || reportedCapability_ == verdict) {
        return;
    }
    reportedCapability_ = verdict;
    const FocusCapability& capability = snapshot_.capability;
    std::string line = "[Focus] " + snapshot_.applicationName;
    if (snapshot_.bundleIdentifier) {
        line += " (" + *snapshot_.bundleIdentifier + ")";
    }
    line += std::string(": ") + capabilitySummary(capability);
    if (!capability.isSupported()) {
        line += ": " + capability.reason();
    } else if (snapshot_.context) {
        line += " " + snapshot_.context->role;
    }
    foundation::writeDebugLine(line);
}

// --- Capture

FocusCaptureResult FocusTracker::captureSnapshot()
{
    if (!desktop_) {
        return {capture_ ? capture_() : initialSnapshot(), false};
    }
    return captureFromDesktop();
}

FocusCaptureResult FocusTracker::captureFromDesktop()
{
    Desktop& desktop = *desktop_;
    platform::Accessibility& accessibility = desktop.services.accessibility;
    if (desktop.permissionProvider && !desktop.permissionProvider()) {
        emptyWeChatBuffer();
        FocusSnapshot snapshot = fieldlessSnapshot("Accessibility permission missing", std::nullopt,
                                                   FocusCapability::blocked("Accessibility permission is required."));
        return {std::move(snapshot), resetFocusedInputSignature()};
    }
    const std::optional<platform::RunningApplication> application = desktop.workspace.frontmostApplication();
    if (!application) {
        emptyWeChatBuffer();
        FocusSnapshot snapshot = fieldlessSnapshot("No active application", std::nullopt,
                                                   FocusCapability::unsupported("No active application."));
        return {std::move(snapshot), resetFocusedInputSignature()};
    }
    if (application->bundleIdentifier == desktop.ignoredBundleIdentifier) {
        emptyWeChatBuffer();
        FocusSnapshot snapshot = fieldlessSnapshot(application->localizedName.value_or("Quillora"),
                                                   application->bundleIdentifier,
                                                   FocusCapability::blocked("Quillora is focused."));
        return {std::move(snapshot), resetFocusedInputSignature()};
    }

    const bool isBrowserShell =
        wakeService_->wakeIfNeeded(*application, std::nullopt, foundation::WallTime::now()).isBrowserShell;
    const std::optional<platform::AccessibilityElement> focused = axSystemFocusedElement(accessibility);
    if (!focused) {
        if (auto fallback = weChatFallbackSnapshot(std::nullopt, *application)) {
            return std::move(*fallback);
        }
        // The buffer stays: the chat field may come back at the next poll.
        const std::string name = application->localizedName.value_or(isBrowserShell ? "Browser" : "Unknown");
        std::string reason = isBrowserShell ? "Waiting for the browser Accessibility tree to expose the focused field."
                                            : "No focused Accessibility element.";
        // An application that is not on the accessibility bus at all never shows a field: the user
        // learns why rather than waiting for one.
        // A starting application joins the bus a moment after its window shows.
        const double now = foundation::MainExecutor::current().uptime();
        if (frontmostSince_.first != application->processIdentifier) {
            frontmostSince_ = {application->processIdentifier, now};
        }
        if (!isBrowserShell && now - frontmostSince_.second >= accessibilityBusJoinSeconds &&
            !axStringAttribute(accessibility, "AXRole",
                               accessibility.applicationElement(application->processIdentifier))) {
            reason = name + " is not on the accessibility bus, so its text cannot be read. Restart it if it was "
                            "started before accessibility was turned on.";
        }
        FocusSnapshot snapshot =
            fieldlessSnapshot(name, application->bundleIdentifier, FocusCapability::unsupported(std::move(reason)));
        return {std::move(snapshot), resetFocusedInputSignature()};
    }

    wakeService_->wakeIfNeeded(*application, focused, foundation::WallTime::now());
    FocusSnapshot resolved = resolver_->resolve(desktop.services, *focused, *application, focusChangeSequence_);
    if (auto fallback = weChatFallbackSnapshot(resolved, *application)) {
        return std::move(*fallback);
    }
    if (!isWeChatKeystrokeFallback(resolved)) {
        emptyWeChatBuffer();
    }
    if (!resolved.context) {
        const bool changed = resetFocusedInputSignature();
        return {std::move(resolved), changed};
    }
    FocusedInputPollingSignature signature = FocusedInputPollingSignature::of(*resolved.context);
    if (lastFocusedInputSignature_ == signature) {
        // A new accessibility object for the same field: a later resize of it is still this field.
        lastFocusedElementIdentifier_ = resolved.context->elementIdentifier;
        return {std::move(resolved), false};
    }
    if (isSameFieldResized(signature, resolved.context->elementIdentifier)) {
        lastFocusedInputSignature_ = std::move(signature);
        return {std::move(resolved), false};
    }
    if (lastFocusedInputSignature_ && foundation::isDebugLogEnabled()) {
        const auto describe = [](const FocusedInputPollingSignature& field) {
            std::string text = field.role + " of " + std::to_string(field.processIdentifier);
            if (const auto& frame = field.fieldAnchor.roundedInputFrame) {
                text += " at " + std::to_string(frame->minX) + "," + std::to_string(frame->minY) + " " +
                        std::to_string(frame->width) + "x" + std::to_string(frame->height);
            } else {
                text += " without a frame";
            }
            return text;
        };
        foundation::writeDebugLine("[Focus] another field: " + describe(signature) + ", before " +
                                   describe(*lastFocusedInputSignature_));
    }
    lastFocusedInputSignature_ = std::move(signature);
    lastFocusedElementIdentifier_ = resolved.context->elementIdentifier;
    ++focusChangeSequence_;
    resolved.context->focusChangeSequence = focusChangeSequence_;
    return {std::move(resolved), true};
}

bool FocusTracker::isSameFieldResized(const FocusedInputPollingSignature& signature,
                                      const std::string& elementIdentifier) const
{
    if (!lastFocusedInputSignature_ || elementIdentifier.empty() ||
        elementIdentifier != lastFocusedElementIdentifier_) {
        return false;
    }
    const FocusedInputPollingSignature& last = *lastFocusedInputSignature_;
    // Only a frame may differ: the same object under another role, or in a frameless reading, is
    // judged by the signature alone.
    return last.bundleIdentifier == signature.bundleIdentifier &&
           last.processIdentifier == signature.processIdentifier && last.role == signature.role &&
           last.subrole == signature.subrole && last.fieldAnchor.roundedInputFrame &&
           signature.fieldAnchor.roundedInputFrame;
}

bool FocusTracker::resetFocusedInputSignature()
{
    if (!lastFocusedInputSignature_) {
        return false;
    }
    lastFocusedInputSignature_.reset();
    ++focusChangeSequence_;
    return true;
}

bool FocusTracker::emptyWeChatBuffer()
{
    const bool held = !weChatFallbackBuffer_.textBeforeCaret.empty();
    weChatFallbackBuffer_.textBeforeCaret.clear();
    return held;
}

std::optional<FocusCaptureResult> FocusTracker::weChatFallbackSnapshot(const std::optional<FocusSnapshot>& resolved,
                                                                       const platform::RunningApplication& application)
{
    if (application.bundleIdentifier != weChatBundleIdentifier ||
        (resolved && !shouldUseWeChatKeystrokeFallback(*resolved)) ||
        foundation::text::trim(weChatFallbackBuffer_.textBeforeCaret).empty()) {
        return std::nullopt;
    }
    const std::string& text = weChatFallbackBuffer_.textBeforeCaret;
    const std::string applicationName = application.localizedName.value_or("WeChat");
    FocusedInputSnapshot field;
    field.applicationName = applicationName;
    field.bundleIdentifier = *application.bundleIdentifier;
    field.processIdentifier = application.processIdentifier;
    field.elementIdentifier = "wechat-keystroke-fallback:" + std::to_string(application.processIdentifier);
    field.role = "AXTextArea";
    if (auto window = focusedWindowFrame(application)) {
        field.inputFrameRect = weChatFallbackInputFrame(*window);
        field.caretRect = weChatFallbackCaretRect(text, *field.inputFrameRect);
    } else {
        field.caretRect = {0, 0, 2, 18};
    }
    field.caretSource = std::string(weChatKeystrokeFallbackCaretSource);
    field.caretQuality = CaretGeometryQuality::estimated;
    field.precedingText = foundation::text::suffix(text, static_cast<size_t>(weChatFallbackBuffer_.maxCharacters));
    field.selection = CharacterRange{static_cast<int64_t>(foundation::text::utf16Length(text)), 0};
    field.focusChangeSequence = focusChangeSequence_;
    return FocusCaptureResult{FocusSnapshot{applicationName, application.bundleIdentifier, FocusCapability::supported(),
                                            std::move(field), std::nullopt},
                              false};
}

std::optional<foundation::Rect> FocusTracker::focusedWindowFrame(const platform::RunningApplication& application)
{
    platform::Accessibility& accessibility = desktop_->services.accessibility;
    const platform::AccessibilityElement applicationElement =
        accessibility.applicationElement(application.processIdentifier);
    const auto window = accessibility.attributeValue(applicationElement, "AXFocusedWindow").optional();
    const platform::AccessibilityElement* windowElement = window ? window->as<platform::AccessibilityElement>()
                                                                 : nullptr;
    if (!windowElement) {
        return std::nullopt;
    }
    const std::optional<foundation::Rect> frame = axRectAttribute(accessibility, "AXFrame", *windowElement);
    if (!frame || frame->isEmpty()) {
        return std::nullopt;
    }
    return accessibilityRectToScreenRect(desktop_->services.screens, *frame);
}

// --- Keystrokes

bool FocusTracker::recordKeystroke(const CapturedInputEvent& event)
{
    foundation::assertMainThread();
    if (!desktop_) {
        return keystrokeRecorder_ ? keystrokeRecorder_(event) : false;
    }
    std::optional<std::string> bundleIdentifier;
    if (auto frontmost = desktop_->workspace.frontmostApplication()) {
        bundleIdentifier = frontmost->bundleIdentifier;
    }
    if (!bundleIdentifier) {
        bundleIdentifier = snapshot_.bundleIdentifier;
    }
    if (bundleIdentifier != weChatBundleIdentifier || !isWeChatKeystrokeFallback(snapshot_)) {
        return emptyWeChatBuffer();
    }
    using namespace modifierFlag;
    const bool chord = (event.flags & (command | control | option)) != 0;
    if (!chord) {
        switch (event.keyCode) {
        case 48: return false;  // Tab
        case 51: {  // Delete
            std::string& text = weChatFallbackBuffer_.textBeforeCaret;
            if (text.empty()) {
                return false;
            }
            text = foundation::text::dropLast(text, 1);
            return true;
        }
        case 36:  // Return
        case 53:  // Escape
        case 76:  // Enter
        case 117:  // Forward Delete
        case 123:
        case 124:
        case 125:
        case 126:  // the arrows
            return emptyWeChatBuffer();
        default:
            return event.kind == CapturedInputEvent::Kind::textMutation &&
                   weChatFallbackBuffer_.append(event.characters);
        }
    }
    // The screenshot chords leave the field alone.
    const bool screenshot = (event.flags & command) != 0 && (event.flags & shift) != 0 && (event.flags & option) == 0 &&
                            (event.keyCode == 20 || event.keyCode == 21 || event.keyCode == 23);
    return screenshot ? false : emptyWeChatBuffer();
}

// --- Push observer

void FocusTracker::updatePushObserver()
{
    if (!usesPushObserver() || (desktop_->permissionProvider && !desktop_->permissionProvider())) {
        tearDownPushObserver();
        return;
    }
    const auto application = desktop_->workspace.frontmostApplication();
    if (!application) {
        tearDownPushObserver();
        return;
    }
    platform::Accessibility& accessibility = desktop_->services.accessibility;
    const platform::ProcessIdentifier pid = application->processIdentifier;
    if (!axObserver_ || observedProcessIdentifier_ != pid) {
        tearDownPushObserver();
        auto box = std::make_shared<AXObserverRefconBox>(AXObserverRefconBox{weak_from_this()});
        auto created = accessibility.createObserver(pid, focusTrackerObserverCallback);
        if (!created.ok() || !created.value()) {
            return;
        }
        axObserver_ = std::move(created).value();
        axObserverRefconBox_ = std::move(box);
        observedProcessIdentifier_ = pid;
        axObserver_->attachToMainLoop();
        const platform::AccessibilityElement applicationElement = accessibility.applicationElement(pid);
        (void)axObserver_->addNotification(applicationElement, "AXFocusedUIElementChanged", axObserverRefconBox_.get());
        (void)axObserver_->addNotification(applicationElement, "AXFocusedWindowChanged", axObserverRefconBox_.get());
    }
    if (!axObserver_) {
        return;
    }
    const std::optional<platform::AccessibilityElement> focused = axSystemFocusedElement(accessibility);
    if (observedFocusedElement_) {
        if (focused && *focused == *observedFocusedElement_) {
            return;
        }
        (void)axObserver_->removeNotification(*observedFocusedElement_, "AXSelectedTextChanged");
        (void)axObserver_->removeNotification(*observedFocusedElement_, "AXValueChanged");
        observedFocusedElement_ = focused;
        if (!focused) {
            return;
        }
    } else {
        if (!focused) {
            return;
        }
        observedFocusedElement_ = focused;
    }
    if (!axObserverRefconBox_) {
        return;
    }
    (void)axObserver_->addNotification(*observedFocusedElement_, "AXSelectedTextChanged", axObserverRefconBox_.get());
    (void)axObserver_->addNotification(*observedFocusedElement_, "AXValueChanged", axObserverRefconBox_.get());
}

void FocusTracker::tearDownPushObserver()
{
    if (axObserver_) {
        // Detached first, so that no callback can see the box once it is released.
        axObserver_->detachFromMainLoop();
    }
    axObserver_.reset();
    axObserverRefconBox_.reset();
    observedProcessIdentifier_.reset();
    observedFocusedElement_.reset();
}

void FocusTracker::schedulePushCoalesce()
{
    if (pushCoalesceTimer_) {
        return;
    }
    pushCoalesceTimer_ = foundation::MainExecutor::current().runAfter(pushCoalesceDelay, [weak = weak_from_this()] {
        foundation::MainExecutor::current().post([weak] {
            if (auto self = weak.lock()) {
                self->pushCoalesceTimer_.reset();
                self->poll();
            }
        });
    });
}

}  // namespace quillora
