#include "focus/FocusTracker.h"

#include "support/FocusSnapshotForms.h"
#include "support/GeometryPrinting.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::InputEventType;

// The tracker over the standard simulated desktop, with TextEdit's text area focused.
struct FocusTrackerTest : ::testing::Test {
    std::shared_ptr<FocusTracker> make(bool pushObserver = false)
    {
        auto made = FocusTracker::create(FocusTracker::Desktop{
            .services = {fixture.accessibility, fixture.screens, fixture.measurer},
            .workspace = fixture.workspace,
            .permissionProvider = [this] { return permitted; },
            .ignoredBundleIdentifier = ignored,
            .isOnBatteryProvider = [this] { return onBattery; },
            .usesPushObserver = pushObserver,
            .calendarGuard = &guard,
            .isBrowserShellBacked = [](const platform::RunningApplication&) { return false; },
        });
        made->onPoll = [this](const FocusPollingEvent& event) { events.push_back(event); };
        return made;
    }
    void activate(platform::ProcessIdentifier process)
    {
        fixture.desktop.activate(process);
        fixture.executor.runUntilIdle();
    }
    const FocusPollingEvent& poll()
    {
        const std::size_t before = events.size();
        tracker->poll();
        EXPECT_EQ(events.size(), before + 1) << "the poll reports itself";
        return events.back();
    }
    void hideFocusedElement()
    {
        fixture.desktop.setAttributeError(fixture.desktop.systemWideElement(), "AXFocusedUIElement",
                                          platform::AccessibilityError::noValue);
    }
    const platform::StandardSimulatedDesktop& standard() const { return fixture.standard; }

    testing::SimulatedDesktopFixture fixture;
    bool permitted = true;
    bool onBattery = false;
    std::optional<std::string> ignored = "org.quillora.Quillora";
    CalendarAccessibilityCaptureGuard guard{fixture.eventTaps, fixture.workspace, fixture.accessibility};
    std::vector<FocusPollingEvent> events;
    std::shared_ptr<FocusTracker> tracker = make();
};

TEST_F(FocusTrackerTest, FixedForms)
{
    EXPECT_EQ(tracker->snapshot(), FocusTracker::initialSnapshot());
    EXPECT_EQ(FocusTracker::initialSnapshot().applicationName, "No active application");
    EXPECT_EQ(FocusTracker::initialSnapshot().capability, FocusCapability::unsupported("No focused text input"));

    struct Case {
        const char* name;
        std::function<void(FocusTrackerTest&)> arrange;
        FocusSnapshot expected;
    };
    const std::vector<Case> cases = {
        {"no permission",
         [](FocusTrackerTest& t) { t.permitted = false; },
         {"Accessibility permission missing", std::nullopt,
          FocusCapability::blocked("Accessibility permission is required.")}},
        {"own application",
         [](FocusTrackerTest& t) { t.ignored = "com.apple.TextEdit"; },
         {"TextEdit", "com.apple.TextEdit", FocusCapability::blocked("Quillora is focused.")}},
        {"no focused element",
         [](FocusTrackerTest& t) { t.hideFocusedElement(); },
         {"TextEdit", "com.apple.TextEdit", FocusCapability::unsupported("No focused Accessibility element.")}},
        {"no focused element in a browser",
         [](FocusTrackerTest& t) {
             t.activate(t.standard().chrome.process);
             t.hideFocusedElement();
         },
         {"Google Chrome", "com.google.Chrome",
          FocusCapability::unsupported("Waiting for the browser Accessibility tree to expose the focused field.")}},
    };
    for (const Case& c : cases) {
        FocusTrackerTest& t = *this;
        permitted = true;
        ignored = "org.quillora.Quillora";
        c.arrange(t);
        auto fresh = make();
        fresh->poll();
        EXPECT_EQ(fresh->snapshot(), c.expected) << c.name;
        EXPECT_TRUE(testing::isFocusSnapshotForm(fresh->snapshot())) << c.name;
    }
}

TEST_F(FocusTrackerTest, CountsFieldChangesAndReportsPolls)
{
    const auto& textEdit = standard().textEdit;
    fixture.desktop.setText(textEdit.textArea, "hello world");
    const FocusPollingEvent first = poll();
    EXPECT_EQ(first.sequence, 1);
    EXPECT_TRUE(first.didChangeFocusedInput);
    EXPECT_EQ(first.focusChangeSequence, 1u);
    EXPECT_EQ(first.capabilitySummary, "Supported");
    ASSERT_TRUE(tracker->snapshot().context);
    EXPECT_EQ(tracker->snapshot().context->focusChangeSequence, 1u);

    fixture.desktop.setSelection(textEdit.textArea, 5, 0);
    const FocusPollingEvent caretMoved = poll();
    EXPECT_EQ(caretMoved.sequence, 2);
    EXPECT_FALSE(caretMoved.didChangeFocusedInput);
    EXPECT_EQ(caretMoved.focusChangeSequence, 1u);
    EXPECT_EQ(tracker->snapshot().context->precedingText, "hello");

    // A text view that grows by a line as the user types is still the field they type in.
    fixture.desktop.setFrame(textEdit.textArea, {80, 88, 720, 460});
    const FocusPollingEvent grown = poll();
    EXPECT_FALSE(grown.didChangeFocusedInput);
    EXPECT_EQ(grown.focusChangeSequence, 1u);
    fixture.desktop.setFrame(textEdit.textArea, {80, 70, 720, 478});
    EXPECT_FALSE(poll().didChangeFocusedInput) << "grown upwards";
    // The same field under a new accessibility object, then grown.
    fixture.desktop.replaceElementObject(textEdit.textArea);
    EXPECT_FALSE(poll().didChangeFocusedInput) << "a new object";
    fixture.desktop.setFrame(textEdit.textArea, {80, 70, 720, 498});
    EXPECT_FALSE(poll().didChangeFocusedInput) << "the new object grown";

    fixture.desktop.focus(textEdit.singleLineField);
    const FocusPollingEvent otherField = poll();
    EXPECT_TRUE(otherField.didChangeFocusedInput);
    EXPECT_EQ(otherField.focusChangeSequence, 2u);
    EXPECT_EQ(tracker->snapshot().context->focusChangeSequence, 2u);

    permitted = false;
    const FocusPollingEvent revoked = poll();
    EXPECT_TRUE(revoked.didChangeFocusedInput);
    EXPECT_EQ(revoked.focusChangeSequence, 3u);
    EXPECT_EQ(revoked.capabilitySummary, "Blocked");
    const FocusSnapshot blocked = tracker->snapshot();
    const FocusPollingEvent again = poll();
    EXPECT_FALSE(again.didChangeFocusedInput);
    EXPECT_EQ(again.focusChangeSequence, 3u);
    EXPECT_EQ(tracker->snapshot(), blocked);

    hideFocusedElement();
    permitted = true;
    EXPECT_EQ(poll().capabilitySummary, "Unsupported");
}

TEST_F(FocusTrackerTest, SlowCapturesRaiseTheBaseInterval)
{
    struct Case {
        bool pushObserver;
        double cost;
        double expectedMilliseconds;
    };
    const std::vector<Case> cases = {
        {false, 0, 80}, {false, 0.013, 160}, {false, 0.026, 320},
        {true, 0, 500}, {true, 0.013, 500},  {true, 0.026, 500},
    };
    for (const Case& c : cases) {
        auto fresh = make(c.pushObserver);
        events.clear();
        fixture.desktop.setRequestCost(fixture.desktop.systemWideElement(), 0);
        fresh->start();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].pollIntervalMilliseconds, 80) << "the first poll is an application switch";
        EXPECT_EQ(fresh->pollBackoff().idleCaptureCount, 0);

        fixture.desktop.setRequestCost(fixture.desktop.systemWideElement(), c.cost);
        fresh->poll();
        EXPECT_NEAR(events.back().durationMilliseconds, c.cost * 1000, 1e-6)
            << "one request on the system-wide element";
        EXPECT_EQ(events.back().pollIntervalMilliseconds, c.expectedMilliseconds) << c.pushObserver << " " << c.cost;
        EXPECT_EQ(fresh->scheduledInterval(), c.expectedMilliseconds / 1000);
        fresh->stop();
    }
}

TEST_F(FocusTrackerTest, BacksOffWhileNothingChanges)
{
    struct Case {
        bool battery;
        std::vector<std::pair<std::int64_t, double>> steps;  // idle count, multiplier
    };
    const std::vector<Case> cases = {
        {false, {{4, 1}, {5, 3}, {11, 3}, {12, 6}, {29, 6}, {30, 10}}},
        {true, {{2, 1}, {3, 3}, {7, 6}, {15, 6}, {16, 10}}},
    };
    for (const Case& c : cases) {
        onBattery = c.battery;
        auto fresh = make();
        fresh->start();
        std::int64_t builds = fresh->timerBuildCount();
        double period = *fresh->scheduledInterval();
        for (const auto& [idle, multiplier] : c.steps) {
            while (fresh->pollBackoff().idleCaptureCount < idle) {
                fresh->poll();
                const double now = *fresh->scheduledInterval();
                EXPECT_EQ(fresh->timerBuildCount(), builds + (now != period ? 1 : 0)) << "rebuilt only at a step";
                builds = fresh->timerBuildCount();
                period = now;
            }
            EXPECT_DOUBLE_EQ(*fresh->scheduledInterval(), 0.08 * multiplier) << c.battery << " " << idle;
        }
        for (int i = 0; i < 60; ++i) {
            fresh->poll();
        }
        EXPECT_EQ(fresh->pollBackoff().idleCaptureCount, 60);
        EXPECT_EQ(fresh->timerBuildCount(), builds);
        fresh->stop();
    }
}

TEST_F(FocusTrackerTest, TheTimerAndActivationPoll)
{
    tracker->start();
    EXPECT_EQ(tracker->pollSequence(), 1);
    fixture.executor.advance(0.4);
    EXPECT_EQ(tracker->pollSequence(), 6) << "one poll each 80 ms";

    const std::int64_t builds = tracker->timerBuildCount();
    tracker->start();
    EXPECT_EQ(tracker->pollSequence(), 7) << "start while running only polls";
    EXPECT_EQ(tracker->timerBuildCount(), builds);

    tracker->pollInterval = 0.3;
    activate(standard().calendar.process);
    EXPECT_EQ(tracker->snapshot().bundleIdentifier, "com.apple.iCal");
    EXPECT_EQ(tracker->pollInterval, 0.08);

    tracker->stop();
    const std::int64_t polls = tracker->pollSequence();
    const std::uint64_t focusChanges = tracker->focusChangeSequence();
    fixture.executor.advance(2);
    activate(standard().textEdit.process);
    EXPECT_EQ(tracker->pollSequence(), polls) << "stopped";
    EXPECT_FALSE(tracker->scheduledInterval());
    tracker->start();
    EXPECT_EQ(tracker->pollSequence(), polls + 1);
    EXPECT_EQ(tracker->focusChangeSequence(), focusChanges + 1) << "counters survive; TextEdit's field is new";
}

TEST_F(FocusTrackerTest, PausesCaptureAfterCalendarDateControls)
{
    const auto& calendar = standard().calendar;
    auto click = [this](platform::SimulatedDesktop::ElementId element) {
        const foundation::Rect frame = *fixture.desktop.element(element).frame;
        fixture.userInput.click({frame.midX(), frame.midY()});
        fixture.executor.runUntilIdle();
    };
    fixture.eventTaps.setTapCreationFails(true);
    tracker->poll();
    EXPECT_FALSE(guard.hasTap());
    fixture.eventTaps.setTapCreationFails(false);
    activate(calendar.process);
    tracker->poll();
    EXPECT_TRUE(guard.hasTap()) << "created at the next poll";

    click(calendar.startDatePicker);
    const std::size_t reported = events.size();
    const std::int64_t polls = tracker->pollSequence();
    const FocusSnapshot before = tracker->snapshot();
    fixture.desktop.focus(calendar.titleField);
    tracker->poll();
    EXPECT_EQ(events.size(), reported);
    EXPECT_EQ(tracker->pollSequence(), polls);
    EXPECT_EQ(tracker->snapshot(), before);

    click(calendar.titleField);
    tracker->poll();
    EXPECT_EQ(events.size(), reported + 1) << "a text field resumes capture";

    click(calendar.startDatePicker);
    activate(standard().textEdit.process);
    tracker->poll();
    EXPECT_FALSE(guard.isSuppressingCapture);
    EXPECT_EQ(tracker->snapshot().bundleIdentifier, "com.apple.TextEdit");
}

CapturedInputEvent key(std::uint16_t keyCode, std::string characters = {}, std::uint64_t flags = 0,
                       CapturedInputEvent::Kind kind = CapturedInputEvent::Kind::textMutation)
{
    return {kind, keyCode, std::move(characters), flags};
}

TEST_F(FocusTrackerTest, BuffersWeChatKeystrokes)
{
    using namespace modifierFlag;
    activate(standard().weChat.process);
    tracker->poll();
    ASSERT_TRUE(isWeChatKeystrokeFallback(tracker->snapshot()));
    const std::uint64_t focusChanges = tracker->focusChangeSequence();

    EXPECT_TRUE(tracker->recordKeystroke(key(4, "h")));
    EXPECT_TRUE(tracker->recordKeystroke(key(34, "i")));
    EXPECT_TRUE(tracker->recordKeystroke(key(51)));
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "h");
    EXPECT_FALSE(tracker->recordKeystroke(key(48, "\t")));
    EXPECT_FALSE(tracker->recordKeystroke(key(21, "4", command | shift, CapturedInputEvent::Kind::other)));
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "h");

    const FocusPollingEvent event = poll();
    EXPECT_FALSE(event.didChangeFocusedInput);
    EXPECT_EQ(tracker->focusChangeSequence(), focusChanges);
    const FocusSnapshot& snapshot = tracker->snapshot();
    EXPECT_TRUE(testing::isFocusSnapshotForm(snapshot));
    ASSERT_TRUE(snapshot.context);
    const FocusedInputSnapshot& field = *snapshot.context;
    EXPECT_EQ(snapshot.capability, FocusCapability::supported());
    EXPECT_EQ(field.elementIdentifier, "wechat-keystroke-fallback:" + std::to_string(standard().weChat.process));
    EXPECT_EQ(field.caretSource, "wechatKeystrokeFallback");
    EXPECT_EQ(field.precedingText, "h");
    EXPECT_EQ(field.selection, (CharacterRange{1, 0}));
    // The window (300, 150, 1000, 700) from the top left of a 900-point-high screen.
    EXPECT_EQ(field.inputFrameRect, (foundation::Rect{596, 68, 688, 82}));
    EXPECT_EQ(field.caretRect, (foundation::Rect{621.4, 114, 2, 18}));

    EXPECT_TRUE(tracker->recordKeystroke(key(36, "\r")));
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "");
    tracker->recordKeystroke(key(4, "h"));
    EXPECT_TRUE(tracker->recordKeystroke(key(0, "a", command, CapturedInputEvent::Kind::shortcutMutation)));
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "");

    // Another application: a capture without a focused element keeps the buffer, the next
    // capture that finds a field there empties it, and so does a keystroke there.
    platform::SimulatedDesktop::ApplicationSpec windowless;
    windowless.name = "Helper";
    windowless.bundleIdentifier = "com.example.Helper";
    windowless.bundleLocation = "/Applications/Helper.app";
    const platform::ProcessIdentifier helper = fixture.desktop.launch(windowless);
    tracker->recordKeystroke(key(4, "h"));
    tracker->poll();
    activate(helper);
    tracker->poll();
    EXPECT_EQ(tracker->snapshot().capability, FocusCapability::unsupported("No focused Accessibility element."));
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "h");
    activate(standard().textEdit.process);
    tracker->poll();
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "");

    activate(standard().weChat.process);
    tracker->poll();
    tracker->recordKeystroke(key(4, "h"));
    activate(helper);
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "h");
    EXPECT_TRUE(tracker->recordKeystroke(key(4, "x"))) << "a keystroke there empties it";
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "");
}

TEST_F(FocusTrackerTest, AWeChatFieldWithoutAWindowFrameHasAFixedCaret)
{
    activate(standard().weChat.process);
    tracker->poll();
    tracker->recordKeystroke(key(4, "h"));
    fixture.desktop.setAttributeError(standard().weChat.window, "AXFrame", platform::AccessibilityError::noValue);
    tracker->poll();
    ASSERT_TRUE(tracker->snapshot().context);
    EXPECT_EQ(tracker->snapshot().context->caretRect, (foundation::Rect{0, 0, 2, 18}));
    EXPECT_FALSE(tracker->snapshot().context->inputFrameRect);
}

TEST_F(FocusTrackerTest, NeverRebuildsASecureWeChatField)
{
    const auto& weChat = standard().weChat;
    activate(weChat.process);
    tracker->poll();
    tracker->recordKeystroke(key(4, "h"));
    ASSERT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "h");

    fixture.desktop.setAttribute(weChat.messageField, "AXSubrole", "AXSecureTextField");
    tracker->poll();
    EXPECT_EQ(tracker->snapshot().capability, FocusCapability::blocked("Secure text input is active."));
    ASSERT_TRUE(tracker->snapshot().context);
    EXPECT_EQ(tracker->snapshot().context->precedingText, "");
    EXPECT_EQ(tracker->snapshot().context->caretQuality, CaretGeometryQuality::estimated);
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "");
    EXPECT_FALSE(tracker->recordKeystroke(key(4, "p")));
    EXPECT_EQ(tracker->weChatFallbackBuffer().textBeforeCaret, "");
}

TEST_F(FocusTrackerTest, PushObserverCoalescesNotifications)
{
    tracker = make(true);
    tracker->start();
    const auto& textEdit = standard().textEdit;
    EXPECT_EQ(tracker->observedProcessIdentifier(), textEdit.process);
    EXPECT_EQ(tracker->observedFocusedElement(), fixture.handle(textEdit.textArea));
    EXPECT_EQ(tracker->pollInterval, 0.5);

    const std::int64_t polls = tracker->pollSequence();
    const double start = fixture.executor.uptime();
    for (int i = 0; i < 10; ++i) {
        fixture.accessibility.postNotification(textEdit.textArea, "AXValueChanged");
        fixture.executor.advance(0.0005);
    }
    fixture.executor.advance(0.0199 - 0.005);
    EXPECT_EQ(tracker->pollSequence(), polls);
    fixture.executor.advance(0.0002);
    EXPECT_EQ(tracker->pollSequence(), polls + 1);
    EXPECT_NEAR(fixture.executor.uptime() - start, 0.02, 0.001);
    fixture.executor.advance(0.1);
    EXPECT_EQ(tracker->pollSequence(), polls + 1);

    fixture.desktop.focus(textEdit.singleLineField);
    fixture.executor.advance(0.05);
    EXPECT_EQ(tracker->observedFocusedElement(), fixture.handle(textEdit.singleLineField));

    const std::size_t logged = fixture.accessibility.registrationLog().size();
    activate(standard().calendar.process);
    EXPECT_EQ(tracker->observedProcessIdentifier(), standard().calendar.process);
    std::vector<std::string> added;
    const auto& log = fixture.accessibility.registrationLog();
    for (auto change = log.begin() + static_cast<std::ptrdiff_t>(logged); change != log.end(); ++change) {
        if (change->added && change->observedProcess == standard().calendar.process) {
            added.push_back(change->notification);
        }
    }
    EXPECT_EQ(added, (std::vector<std::string>{"AXFocusedUIElementChanged", "AXFocusedWindowChanged",
                                               "AXSelectedTextChanged", "AXValueChanged"}));
    EXPECT_EQ(tracker->pollInterval, 0.08);
    tracker->poll();
    EXPECT_EQ(tracker->pollInterval, 0.5);

    tracker->stop();
    EXPECT_FALSE(tracker->hasPushObserver());
}

TEST_F(FocusTrackerTest, AFailedObserverLeavesPolling)
{
    fixture.accessibility.setObserverCreationFails(true);
    tracker = make(true);
    tracker->start();
    EXPECT_FALSE(tracker->hasPushObserver());
    tracker->poll();
    EXPECT_EQ(tracker->pollInterval, 0.5);
    fixture.accessibility.setObserverCreationFails(false);
    tracker->poll();
    EXPECT_TRUE(tracker->hasPushObserver());

    auto withoutSwitch = make(false);
    withoutSwitch->start();
    withoutSwitch->poll();
    EXPECT_FALSE(withoutSwitch->hasPushObserver());
    EXPECT_EQ(withoutSwitch->pollInterval, 0.08);
    withoutSwitch->stop();
}

}  // namespace
}  // namespace quillora
