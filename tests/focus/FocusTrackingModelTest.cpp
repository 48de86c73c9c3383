#include "focus/FocusTrackingModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Utf8.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/ScriptedFocusedField.h"
#include "support/SimulatedDesktopFixture.h"

namespace quillora {
namespace {

// The model over a field that reports "hello", with a prediction that "helloa" follows.
class FocusTrackingModelTest : public ::testing::Test {
protected:
    FocusTrackingModelTest()
    {
        field->input().processIdentifier = 100;
        field->input().elementIdentifier = "field";
        model->refreshSnapshot();
        subscription =
            model->snapshotPublisher().sink([this](const FocusSnapshot& snapshot) { published.push_back(snapshot); });
        published.clear();
    }

    void predict(std::string precedingText, foundation::Rect caret)
    {
        model->optimisticPrecedingText = std::move(precedingText);
        model->optimisticCaretRect = caret;
        model->optimisticProcessIdentifier = 100;
        model->optimisticElementIdentifier = "field";
        model->optimisticExpiration = executor.now() + 0.5;
        model->setSnapshot(model->effectiveSnapshot());
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<testing::ScriptedFocusedField> field = std::make_shared<testing::ScriptedFocusedField>("hello");
    std::shared_ptr<FocusTrackingModel> model = testing::makeFocusTrackingModel(field);
    std::vector<FocusSnapshot> published;
    foundation::Subscription subscription;
};

TEST_F(FocusTrackingModelTest, PublishesThePredictionUntilTheFieldCatchesUp)
{
    predict("helloa", {110, 200, 2, 18});
    ASSERT_EQ(published.size(), 1U);
    EXPECT_EQ(published[0].context->precedingText, "helloa");
    EXPECT_EQ(published[0].context->selection, (CharacterRange{6, 0}));
    EXPECT_EQ(published[0].context->caretRect.x, 110);

    // A poll that still reads "hello" changes nothing; an equal snapshot is not republished.
    model->refreshSnapshot();
    EXPECT_EQ(published.size(), 1U);

    // The field caught up: the reported field is published and the prediction cleared after.
    field->type("a");
    model->refreshSnapshot();
    ASSERT_EQ(published.size(), 2U);
    EXPECT_EQ(published[1].context->precedingText, "helloa");
    EXPECT_TRUE(model->optimisticPrecedingText);
    executor.runUntilIdle();
    EXPECT_FALSE(model->optimisticPrecedingText);
    EXPECT_FALSE(model->optimisticExpiration);
    ASSERT_EQ(published.size(), 3U);
    EXPECT_EQ(published[2], field->snapshot);
}

TEST_F(FocusTrackingModelTest, ThePredictionHoldsOnlyWhileTheFieldLagsBehindIt)
{
    struct Case {
        const char* name;
        std::string reported;
        // The caret offset the field reports; none: the reported text's own length.
        std::optional<int64_t> caretOffset;
        std::string predicted;
        bool merged;
    };
    const std::vector<Case> cases{
        {"two keys not yet in the field", "The quick bro", std::nullopt, "The quick brown", true},
        {"the field caught up", "The quick brown", std::nullopt, "The quick brown", false},
        {"the field is ahead of the keys handled", "The quick brown", std::nullopt, "The quick bro", false},
        // Key events handled late: the prediction started from a reading that already held them.
        {"the keys counted twice", "The quick brown", std::nullopt, "The quick browThe quick brown", false},
        {"the field changed the text itself", "The quick brwn", std::nullopt, "The quick brown", false},
        // Only the end of a longer text: caught up once it is as long and ends the same.
        {"the end of a longer text, lagging", "quick bro", 400, "quick brown", true},
        {"the end of a longer text, caught up", "e quick brown", 402, "quick brown", false},
    };
    for (const Case& test : cases) {
        predict(test.predicted, {110, 200, 2, 18});
        FocusSnapshot reported = field->snapshot;
        reported.context->precedingText = test.reported;
        reported.context->selection = {
            test.caretOffset.value_or(static_cast<int64_t>(foundation::text::utf16Length(test.reported))), 0};
        EXPECT_EQ(model->effectiveSnapshot(reported).context->precedingText,
                  test.merged ? test.predicted : test.reported)
            << test.name;
        executor.runUntilIdle();
    }
}

TEST_F(FocusTrackingModelTest, ThePredictionTouchesOnlyItsFieldAndOnlyWhileLive)
{
    struct Case {
        const char* name;
        int32_t process;
        std::string element;
        double after;
        bool merged;
    };
    const std::vector<Case> cases{
        {"same field", 100, "field", 0.4, true},
        {"another process", 200, "field", 0.1, false},
        {"another element", 100, "other", 0.1, false},
        {"expired", 100, "field", 0.5, false},
    };
    for (const Case& test : cases) {
        predict("helloa", {110, 200, 2, 18});
        executor.advance(test.after);
        FocusSnapshot reported = field->snapshot;
        reported.context->processIdentifier = test.process;
        reported.context->elementIdentifier = test.element;
        EXPECT_EQ(model->effectiveSnapshot(reported).context->precedingText == "helloa", test.merged) << test.name;
    }
}

TEST_F(FocusTrackingModelTest, ThePredictedCaretNeverFallsBehindTheReportedOneOnTheSameLine)
{
    struct Case {
        const char* name;
        foundation::Rect reported;
        double x;
    };
    const std::vector<Case> cases{
        {"reported further right on the line", {130, 202, 2, 18}, 130},
        {"reported further left on the line", {90, 202, 2, 18}, 110},
        {"reported on another line", {130, 160, 2, 18}, 110},
    };
    for (const Case& test : cases) {
        field->input().caretRect = test.reported;
        model->refreshSnapshot();
        predict("helloa", {110, 200, 2, 18});
        EXPECT_EQ(model->snapshot().context->caretRect.x, test.x) << test.name;
    }
}

TEST_F(FocusTrackingModelTest, TypingPredictsTheFieldAndMovesTheCaret)
{
    struct Case {
        const char* name;
        std::string before;
        std::string typed;
        double x;
    };
    const std::vector<Case> cases{
        {"left to right", "hello", "a", 107},
        {"right-to-left typed text", "hello", "\u05D0", 93},
        {"neutral after right-to-left text", "\u05E9\u05DC", " ", 93},
        {"neutral after left-to-right text", "hello", " ", 107},
    };
    for (const Case& test : cases) {
        field->setText(test.before);
        field->input().caretRect = {100, 200, 2, 18};
        model->optimisticExpiration.reset();
        model->refreshSnapshot();
        published.clear();
        model->applyOptimisticTyping(test.typed, 7);
        ASSERT_EQ(published.size(), 1U) << test.name;
        const FocusedInputSnapshot& predicted = *published[0].context;
        EXPECT_EQ(predicted.precedingText, test.before + test.typed) << test.name;
        EXPECT_EQ(predicted.selection,
                  (CharacterRange{static_cast<int64_t>(foundation::text::utf16Length(test.before + test.typed)), 0}))
            << test.name;
        EXPECT_EQ(predicted.caretRect, (foundation::Rect{test.x, 200, 2, 18})) << test.name;
    }

    // Typing again builds on the live prediction.
    field->setText("hello");
    field->input().caretRect = {100, 200, 2, 18};
    model->optimisticExpiration.reset();
    model->refreshSnapshot();
    model->applyOptimisticTyping("a", 7);
    model->applyOptimisticTyping("b", 7);
    EXPECT_EQ(model->snapshot().context->precedingText, "helloab");
    EXPECT_EQ(model->snapshot().context->selection, (CharacterRange{7, 0}));
    EXPECT_EQ(model->snapshot().context->caretRect.x, 114);
    executor.advance(0.5);
    model->refreshSnapshot();
    EXPECT_EQ(model->snapshot(), field->snapshot) << "the prediction lapsed";
}

TEST_F(FocusTrackingModelTest, AKeyPressedBeforeTheFieldWasLastReadIsNotTypedOnTopOfThatReading)
{
    // Keys handled late (a busy main thread): the field already has the "a" that is handled now.
    executor.advance(1);
    field->type("a");
    model->refreshSnapshot();
    const double readAt = executor.uptime();
    struct Case {
        const char* name;
        std::optional<double> pressedAt;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"pressed before the reading", readAt - 0.2, "helloa"},
        {"pressed after the reading", readAt + 0.01, "helloaa"},
        {"press time unknown", std::nullopt, "helloaa"},
    };
    for (const Case& test : cases) {
        model->optimisticExpiration.reset();
        model->refreshSnapshot();
        model->applyOptimisticTyping("a", 7, test.pressedAt);
        EXPECT_EQ(model->snapshot().context->precedingText, test.expected) << test.name;
    }

    // A live prediction started before a later reading goes on with keys pressed before it.
    model->optimisticExpiration.reset();
    model->refreshSnapshot();
    model->applyOptimisticTyping("b", 7, readAt + 0.01);
    executor.advance(0.1);
    model->refreshSnapshot();
    model->applyOptimisticTyping("c", 7, readAt + 0.05);
    EXPECT_EQ(model->snapshot().context->precedingText, "helloabc");
}

TEST(FocusTrackingModelWidthTest, TypedWidth)
{
    platform::ScriptedTextMeasurer measurer;
    const platform::TextMeasurer::Install install(measurer);
    EXPECT_EQ(FocusTrackingModel::estimatedTypedWidth("ab\u00E9", 7.5, 20), 22.5);
    struct Case {
        double caretHeight;
        double pointSize;
    };
    for (const Case& test : std::vector<Case>{{20, 16}, {3, 14}, {50, 28}, {10, 11}}) {
        for (const std::optional<double> observed : {std::optional<double>(), std::optional<double>(0)}) {
            EXPECT_EQ(FocusTrackingModel::estimatedTypedWidth("hello", observed, test.caretHeight),
                      measurer.width("hello", platform::Font::system(test.pointSize)))
                << test.caretHeight;
        }
    }
}

// The model over the simulated desktop.
struct FocusTrackingModelDesktopTest : ::testing::Test {
    std::shared_ptr<FocusTrackingModel> make(std::optional<std::string> ownBundle)
    {
        return FocusTrackingModel::create(
            FocusTracker::Desktop{
                .services = {fixture.accessibility, fixture.screens, fixture.measurer},
                .workspace = fixture.workspace,
                .permissionProvider = [] { return true; },
                .ignoredBundleIdentifier = std::move(ownBundle),
                .isOnBatteryProvider = [] { return false; },
                .calendarGuard = &guard,
                .isBrowserShellBacked = [](const platform::RunningApplication&) { return false; },
            },
            defaults);
    }

    testing::SimulatedDesktopFixture fixture;
    platform::InMemoryUserDefaults defaults;
    CalendarAccessibilityCaptureGuard guard{fixture.eventTaps, fixture.workspace, fixture.accessibility};
};

TEST_F(FocusTrackingModelDesktopTest, PublishesPollsAndTheLastExternalApplication)
{
    auto model = make("com.apple.iCal");
    EXPECT_FALSE(model->tracker().usesPushObserver());
    std::vector<FocusSnapshot> published;
    auto subscription = model->snapshotPublisher().sink([&](const FocusSnapshot& s) { published.push_back(s); });
    published.clear();  // the value at subscription
    model->start();
    EXPECT_TRUE(model->isStarted());
    ASSERT_TRUE(model->latestPollEvent.value());
    EXPECT_EQ(model->latestPollEvent.value()->sequence, 1);
    EXPECT_EQ(model->latestExternalApplication.value(), (FocusedApplicationIdentity{"TextEdit", "com.apple.TextEdit"}));
    EXPECT_EQ(model->latestApplicationNote.value(), std::nullopt) << "its field takes suggestions";
    EXPECT_EQ(published.size(), 1U);

    fixture.desktop.activate(fixture.standard.calendar.process);
    fixture.executor.runUntilIdle();
    EXPECT_EQ(model->snapshot().capability, FocusCapability::blocked("Quillora is focused."));
    EXPECT_EQ(model->latestExternalApplication.value(), (FocusedApplicationIdentity{"TextEdit", "com.apple.TextEdit"}));
    model->stop();
    EXPECT_FALSE(model->tracker().isRunning());

    defaults.set(FocusTrackingModel::pushObserverDefaultsKey, true);
    EXPECT_TRUE(make(std::nullopt)->tracker().usesPushObserver());
}

TEST_F(FocusTrackingModelDesktopTest, KeystrokesRepublishOnlyWhenTheBufferChanged)
{
    auto model = make(std::nullopt);
    fixture.desktop.activate(fixture.standard.weChat.process);
    fixture.executor.runUntilIdle();
    model->refreshSnapshot();
    std::vector<FocusSnapshot> published;
    auto subscription = model->snapshotPublisher().sink([&](const FocusSnapshot& s) { published.push_back(s); });
    published.clear();  // the value at subscription
    const std::int64_t polls = model->tracker().pollSequence();

    EXPECT_TRUE(model->recordKeystroke({CapturedInputEvent::Kind::textMutation, 4, "h", 0}));
    EXPECT_EQ(model->tracker().pollSequence(), polls + 1);
    ASSERT_EQ(published.size(), 1U);
    EXPECT_EQ(published[0].context->precedingText, "h");

    EXPECT_FALSE(model->recordKeystroke({CapturedInputEvent::Kind::acceptance, 48, "\t", 0}));
    EXPECT_EQ(model->tracker().pollSequence(), polls + 1);
    EXPECT_EQ(published.size(), 1U);
}

TEST_F(FocusTrackingModelDesktopTest, TheLastExternalApplicationIsForgottenOnceItHasExited)
{
    auto model = make("com.apple.iCal");
    model->start();
    ASSERT_EQ(model->latestExternalApplication.value(), (FocusedApplicationIdentity{"TextEdit", "com.apple.TextEdit"}));
    // The program's own window comes to the front: the card keeps the application behind it.
    fixture.desktop.activate(fixture.standard.calendar.process);
    fixture.executor.advance(FocusTrackingModel::exitCheckInterval * 2);
    EXPECT_EQ(model->latestExternalApplication.value(), (FocusedApplicationIdentity{"TextEdit", "com.apple.TextEdit"}));

    fixture.desktop.quit(fixture.standard.textEdit.process);
    fixture.executor.advance(FocusTrackingModel::exitCheckInterval + 0.5);
    EXPECT_EQ(model->latestExternalApplication.value(), std::nullopt);
    EXPECT_EQ(model->latestApplicationNote.value(), std::nullopt);
}

}  // namespace
}  // namespace quillora
