// Typing through a suggestion, bringing a recent one back, the accept tap's entry points and
// one key-down reported by both taps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "input/KeyDownDeliveryScope.h"
#include "platform/KeyCodes.h"
#include "support/CoordinatorFixture.h"
#include "support/KeyTapsFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using Kind = CapturedInputEvent::Kind;

TEST(SuggestionCoordinatorTypedThroughTest, TypingTheNextLetterAdvancesByOneCharacter)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick");
    const double caretBefore = fixture.overlay->shows.back().geometry.caretRect.x;
    const ActiveSuggestionSession session = *fixture->interaction().activeSession;

    ASSERT_TRUE(fixture->advanceTypedThrough(" ", session));

    EXPECT_EQ(fixture->interaction().activeSession->consumedCharacterCount, 1);
    EXPECT_EQ(fixture.overlay->shows.back().text, "quick");
    EXPECT_GT(fixture.overlay->shows.back().geometry.caretRect.x, caretBefore);
    EXPECT_EQ(fixture->latestStageMessage.value(), "User typing matched the active suggestion tail exactly.");
}

// A key typed through the ghost reaches the coordinator before the field shows it, and an accept
// key can follow at once: a reading that lacks the typed letter is the field lagging, not an undo.
TEST(SuggestionCoordinatorTypedThroughTest, AReadingWithoutTheTypedLetterKeepsTheGhostAcceptable)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    ASSERT_TRUE(fixture->advanceTypedThrough(" q", *fixture->interaction().activeSession));
    fixture.publishField();
    ASSERT_TRUE(fixture->overlayState.value().isVisible()) << fixture->latestOverlayMessage.value();

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
    EXPECT_EQ(fixture.inserter->insertions[0].plan.text, "uick");

    // The field catches up with the letters and the word; the rest stays.
    fixture.field->type(" quick");
    fixture.publishField();
    fixture.executor.advance(0.2);
    ASSERT_TRUE(fixture->interaction().activeSession);
    EXPECT_EQ(fixture->interaction().activeSession->remainingText(), " fox");

    // A letter the user then takes back is an undo again.
    ASSERT_TRUE(fixture->advanceTypedThrough(" ", *fixture->interaction().activeSession));
    fixture.field->type(" ");
    fixture.publishField();
    const std::string withSpace = fixture.field->input().precedingText;
    fixture.field->setText(withSpace.substr(0, withSpace.size() - 1));
    fixture.publishField();
    EXPECT_FALSE(fixture->overlayState.value().isVisible());
}

TEST(SuggestionCoordinatorTypedThroughTest, TypingTheRestEndsTheSuggestionAndSchedules)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" ok");
    ASSERT_TRUE(fixture->advanceTypedThrough(" ok", *fixture->interaction().activeSession));

    EXPECT_EQ(fixture->latestOverlayMessage.value(),
              "Overlay hidden because the user typed through the rest of the suggestion.");
    EXPECT_EQ(fixture->latestAcceptanceAction.value(), "User typed through the rest of the suggestion.");
    EXPECT_FALSE(fixture->interaction().activeSession);
    // The next cycle is scheduled.
    EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::debouncing);
}

TEST(SuggestionCoordinatorTypedThroughTest, NonMatchingTypingChangesNothing)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick");
    const ActiveSuggestionSession session = *fixture->interaction().activeSession;
    ActiveSuggestionSession other = session;
    other.fullText = " quack";

    EXPECT_FALSE(fixture->advanceTypedThrough("x", session));
    EXPECT_FALSE(fixture->advanceTypedThrough(" ", other));
    EXPECT_EQ(fixture->interaction().activeSession, session);

    // A suggestion that replaces text before the caret is not typed through.
    CoordinatorFixture replacingFixture;
    replacingFixture.engine->script(testing::ScriptedSuggestionEngine::answer(
        SuggestionResult{.text = " quick", .prefixReplacementCharacterCount = 2}));
    replacingFixture->scheduleGeneration(0);
    replacingFixture.executor.runAll();
    ASSERT_TRUE(replacingFixture->interaction().activeSession);
    const ActiveSuggestionSession replacing = *replacingFixture->interaction().activeSession;
    ASSERT_EQ(replacing.prefixReplacementCharacterCount, 2);
    EXPECT_FALSE(replacingFixture->advanceTypedThrough(" ", replacing));
    EXPECT_EQ(replacingFixture->interaction().activeSession, replacing);
}

TEST(SuggestionCoordinatorTypedThroughTest, AFocusChangeBringsBackARecentSuggestion)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    // A suggestion the user clicked away.
    fixture.presentSuggestion(" quick reply");
    coordinator.handlePointerPress();
    ASSERT_FALSE(coordinator.interaction().activeSession);

    fixture.field->type(" qu");
    fixture.publishField();

    ASSERT_TRUE(coordinator.interaction().activeSession);
    EXPECT_EQ(coordinator.latestStageMessage.value(),
              "Reused a recent suggestion after the user typed 3 matching characters.");
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value().requestBuildMilliseconds, 0);
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value().generationMilliseconds, 0);
    EXPECT_EQ(fixture.overlay->shows.back().text, "ick reply");
    EXPECT_EQ(fixture.overlay->shows.back().geometry.caretRect, fixture.field->input().caretRect);

    // Not while a session is active.
    EXPECT_FALSE(coordinator.reuseRecentSuggestion(*coordinator.interaction().contextBuffer.currentContext(),
                                                   "cached-reuse-focus", false));
}

TEST(SuggestionCoordinatorTypedThroughTest, CanAcceptFollowsItsRules)
{
    CoordinatorFixture fixture;
    EXPECT_FALSE(fixture->canAcceptSuggestion());
    EXPECT_FALSE(fixture->keepsAcceptKey());
    fixture.presentSuggestion(" quick");
    EXPECT_TRUE(fixture->canAcceptSuggestion());
    EXPECT_TRUE(fixture->keepsAcceptKey());

    const uint64_t work = fixture->work().latestWorkID;
    fixture->holdForScreenshotShortcut();
    EXPECT_EQ(fixture->work().latestWorkID, work + 1);
    EXPECT_EQ(fixture->screenshotHold(),
              SuggestionCoordinator::ScreenCaptureHold{.originalBundleIdentifier = "com.apple.Notes"});
    EXPECT_EQ(fixture->latestStageMessage.value(), "Preserving visible suggestion during screenshot shortcut.");
    EXPECT_TRUE(fixture->overlayState.value().isVisible());
    EXPECT_FALSE(fixture->canAcceptSuggestion());
    EXPECT_FALSE(fixture->keepsAcceptKey());
    // The field itself is published again: the hold is over.
    fixture.publishField();
    EXPECT_FALSE(fixture->screenshotHold());

    fixture.permissions->setInputMonitoringGranted(false);
    EXPECT_FALSE(fixture->canAcceptSuggestion());
    EXPECT_FALSE(fixture->keepsAcceptKey());
    fixture.permissions->setInputMonitoringGranted(true);

    // Visible ghost text with the hint in an application whose policy refuses Tab.
    fixture.field->input().bundleIdentifier = "com.microsoft.Excel";
    fixture.focus->publish(fixture.field->snapshot);
    fixture.showGhostText(" quick");
    EXPECT_FALSE(fixture->canAcceptSuggestion());
    EXPECT_FALSE(fixture->keepsAcceptKey());
}

// What the desktop's held accept keys are decided from before the taps see them: every key the
// accept handling keeps from the application, also those it cannot accept at once.
TEST(SuggestionCoordinatorTypedThroughTest, TheCoordinatorKeepsAcceptKeysAtGhostTextItCannotUseYet)
{
    CoordinatorFixture fixture;
    // Ghost text of no session and no current work (a partial whose work was superseded).
    fixture.showGhostText(" qu", false);
    EXPECT_FALSE(fixture->canAcceptSuggestion());
    EXPECT_TRUE(fixture->keepsAcceptKey());

    // Nothing on the screen, right after the last chunk of a suggestion, and once that is over.
    fixture.overlay->hide("Overlay hidden because the suggestion tail was exhausted.");
    EXPECT_FALSE(fixture->keepsAcceptKey());
    fixture.presentSuggestion(" quick");
    fixture.inserter->writeDelay = 0;
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::full));
    ASSERT_FALSE(fixture->overlayState.value().isVisible());
    ASSERT_TRUE(fixture->postExhaustionWindow());
    EXPECT_TRUE(fixture->keepsAcceptKey());
    fixture.executor.advance(PostExhaustionAcceptanceWindow::kDurationSeconds + 0.01);
    EXPECT_FALSE(fixture->keepsAcceptKey());
}

struct DropCase {
    const char* name;
    KeystrokeEditAction action;
    std::string precedingText;
    std::string reason;
};

TEST(SuggestionCoordinatorTypedThroughTest, PassThroughKeysDropStaleGhostText)
{
    const std::string stale = "Overlay hidden because the visible suggestion became stale.";
    const std::vector<DropCase> cases{
        {"forward delete", KeystrokeEditAction::deleteForward(), "Hello there",
         "Overlay hidden because forward delete invalidated the active suggestion."},
        {"backspace without a recent branch", KeystrokeEditAction::deleteBackward(), "Hello there", stale},
        {"other key", KeystrokeEditAction::other(), "Hello there", stale},
        {"diverging letter", KeystrokeEditAction::insert("x"), "Hello there", stale},
    };
    for (const DropCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = testCase.precedingText});
        // Its first word accepted, the field not showing it yet: the rest is held.
        fixture.presentSuggestion(" quick brown");
        ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
        ASSERT_TRUE(fixture->overlayState.value().isVisible());
        ASSERT_TRUE(fixture->holdsAnchor());

        fixture->handlePassThroughKey(testCase.action);

        EXPECT_EQ(fixture->latestOverlayMessage.value(), testCase.reason);
        EXPECT_FALSE(fixture->interaction().activeSession);
        EXPECT_FALSE(fixture->holdsAnchor());
        // Hidden ghost text: nothing more happens.
        const std::string message = fixture->latestStageMessage.value();
        fixture->handlePassThroughKey(testCase.action);
        EXPECT_EQ(fixture->latestStageMessage.value(), message);
    }
}

TEST(SuggestionCoordinatorTypedThroughTest, ABackspaceBringsBackTheBranchOfTheShorterText)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    // A suggestion for the field, dropped by a letter it did not continue with.
    fixture.presentSuggestion(" quick");
    fixture.field->type("x");
    fixture.publishField();
    fixture.showGhostText("yz");
    ASSERT_FALSE(coordinator.interaction().activeSession);

    coordinator.handlePassThroughKey(KeystrokeEditAction::deleteBackward());

    ASSERT_TRUE(coordinator.interaction().activeSession);
    EXPECT_EQ(coordinator.interaction().activeSession->remainingText(), " quick");
    EXPECT_TRUE(coordinator.latestStageMessage.value().starts_with("Reused a recent suggestion after the user typed "));
    EXPECT_EQ(fixture.overlay->state().text(), " quick");
}

TEST(SuggestionCoordinatorTypedThroughTest, KeysThatCannotContinueFromTheFieldDropAsStale)
{
    struct Case {
        const char* name;
        KeystrokeEditAction action;
        std::string precedingText;
        int64_t selectionLength;
    };
    const std::vector<Case> cases{
        {"backspace with a selection", KeystrokeEditAction::deleteBackward(), "Hello there", 2},
        {"backspace at the start of the field", KeystrokeEditAction::deleteBackward(), "", 0},
        {"typing over a selection", KeystrokeEditAction::insert(" "), "Hello there", 2},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        // The first word of a suggestion accepted (the rest held); then the field reads otherwise,
        // which drops the suggestion.
        fixture.presentSuggestion(" quick brown");
        ASSERT_TRUE(coordinator.handleAcceptKey(ShortcutType::word));
        fixture.field->setText(testCase.precedingText, " tail");
        fixture.field->input().selection.length = testCase.selectionLength;
        fixture.publishField();
        // Ghost text left on screen without a session.
        fixture.showGhostText(" quick");
        ASSERT_FALSE(coordinator.interaction().activeSession);
        ASSERT_TRUE(coordinator.holdsAnchor());

        coordinator.handlePassThroughKey(testCase.action);

        EXPECT_EQ(coordinator.latestOverlayMessage.value(),
                  "Overlay hidden because the visible suggestion became stale.");
        EXPECT_FALSE(coordinator.interaction().activeSession);
        EXPECT_FALSE(coordinator.holdsAnchor());
    }
}

// One key-down reported by both taps, in either order.
enum class Order { monitorFirst, tapFirst };

struct DoubleReportCase {
    const char* name;
    std::string suggestion;
    std::string typed;
    // The consumed count afterwards; none when the suggestion ended or was dropped.
    std::optional<int64_t> consumed;
};

class SuggestionCoordinatorDoubleReportTest : public ::testing::TestWithParam<Order> {};

INSTANTIATE_TEST_SUITE_P(Orders, SuggestionCoordinatorDoubleReportTest,
                         ::testing::Values(Order::monitorFirst, Order::tapFirst), [](const auto& info) {
                             return info.param == Order::monitorFirst ? "MonitorFirst" : "TapFirst";
                         });

TEST_P(SuggestionCoordinatorDoubleReportTest, OneKeyChangesTheSuggestionOnce)
{
    const std::vector<DoubleReportCase> cases{
        {"next character", " quick", " ", 1},
        {"repeated letter", "ee", "e", 1},
        {"last character", "e", "e", std::nullopt},
        {"diverging character", " quick", "x", std::nullopt},
    };
    for (const DoubleReportCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = true});
        fixture.presentSuggestion(testCase.suggestion);
        ASSERT_TRUE(fixture->interaction().activeSession);
        int settleChecks = 0;
        fixture.settleScheduler = [&](double delay, foundation::Job action) {
            ++settleChecks;
            fixture.executor.runAfter(delay, std::move(action));
        };
        int schedules = 0;
        const foundation::Subscription stages =
            fixture->state.publisher().dropFirst().sink([&](const SuggestionDebugState& state) {
                schedules += state.kind() == SuggestionDebugState::Kind::debouncing ? 1 : 0;
            });

        {
            const KeyDownDeliveryScope scope(41);
            if (GetParam() == Order::monitorFirst) {
                fixture.press(Kind::textMutation, testCase.typed);
                fixture->handlePassThroughKey(KeystrokeEditAction::insert(testCase.typed));
            } else {
                fixture->handlePassThroughKey(KeystrokeEditAction::insert(testCase.typed));
                fixture.press(Kind::textMutation, testCase.typed);
            }
        }

        if (testCase.consumed) {
            ASSERT_TRUE(fixture->interaction().activeSession);
            EXPECT_EQ(fixture->interaction().activeSession->consumedCharacterCount, *testCase.consumed);
        } else {
            EXPECT_FALSE(fixture->interaction().activeSession);
        }
        if (testCase.typed == "x") {
            EXPECT_EQ(settleChecks, 1);
        } else if (!testCase.consumed) {
            EXPECT_EQ(schedules, 1);
            EXPECT_EQ(settleChecks, 0);
        }
    }
}

TEST(SuggestionCoordinatorTypedThroughTest, WithoutASerialBothReportsAct)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = true});
    fixture.presentSuggestion(" quick");

    fixture.press(Kind::textMutation, " ");
    ASSERT_TRUE(fixture->interaction().activeSession);
    EXPECT_EQ(fixture->interaction().activeSession->consumedCharacterCount, 1);
    // The second report types the space again, which the rest "quick" does not continue.
    fixture->handlePassThroughKey(KeystrokeEditAction::insert(" "));
    EXPECT_FALSE(fixture->interaction().activeSession);
}

TEST(SuggestionCoordinatorTypedThroughTest, TheAcceptTapAndTheMonitorReportOneKeyDownOnce)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = true});
    fixture.presentSuggestion(" quick");
    const std::shared_ptr<SuggestionAcceptanceController>& tap = fixture->acceptanceController();

    platform::InputEvent space = testing::simulatedKeyDown(keyCode::space);
    space.serial = 5;
    EXPECT_TRUE(tap->handle(platform::InputEventType::keyDown, space));
    {
        const KeyDownDeliveryScope monitorDelivery(5);
        EXPECT_FALSE(fixture.press(Kind::textMutation, " "));
    }
    ASSERT_TRUE(fixture->interaction().activeSession);
    EXPECT_EQ(fixture->interaction().activeSession->consumedCharacterCount, 1);

    // The host shows the space; the accept key is swallowed by the tap and takes the next word.
    fixture.field->type(" ");
    fixture.publishField();
    fixture.executor.advance(0.2);
    platform::InputEvent tab = testing::simulatedKeyDown(keyCode::tab);
    tab.serial = 6;
    EXPECT_FALSE(tap->handle(platform::InputEventType::keyDown, tab));
    ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
    EXPECT_EQ(fixture.inserter->insertions[0].plan.text, "quick");
}

}  // namespace
}  // namespace quillora
