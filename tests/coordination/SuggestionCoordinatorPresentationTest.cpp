#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;

FocusedInputContext contextWithCaret(double caretHeight, std::optional<double> frameHeight,
                                     CaretGeometryQuality quality, std::optional<double> observedCharWidth = {})
{
    FocusedInputContext context = testing::fieldContext("Hello there");
    context.caretRect.height = caretHeight;
    context.inputFrameRect = frameHeight ? std::optional<foundation::Rect>(foundation::Rect{90, 150, 400, *frameHeight})
                                         : std::nullopt;
    context.caretQuality = quality;
    context.observedCharWidth = observedCharWidth;
    return context;
}

TEST(SuggestionCoordinatorPresentationTest, InsertedTextWidthFollowsTheCaretAndItsQuality)
{
    CoordinatorFixture fixture;
    using Quality = CaretGeometryQuality;
    // The scripted system font draws each character half its point size wide.
    struct Case {
        const char* name;
        FocusedInputContext context;
        double width;
    };
    const std::vector<Case> cases{
        {"observed width", contextWithCaret(18, std::nullopt, Quality::exact, 9), 27},
        {"observed width, estimated caret", contextWithCaret(18, std::nullopt, Quality::estimated, 9), 36.855},
        {"caret in a short frame", contextWithCaret(30, 40, Quality::exact), 3 * 23.4 / 2},
        {"caret in a short frame, estimated", contextWithCaret(30, 40, Quality::estimated), 1.365 * 3 * 16 / 2},
        {"caret filling a tall frame", contextWithCaret(50, 70, Quality::exact), 3 * 15.6 / 2},
        {"small caret", contextWithCaret(10, std::nullopt, Quality::derived), 3 * 14.0 / 2},
        {"tall caret capped", contextWithCaret(40, std::nullopt, Quality::exact), 3 * 24.0 / 2},
        {"no observed width counts as none", contextWithCaret(10, std::nullopt, Quality::exact, 0), 3 * 14.0 / 2},
    };
    for (const Case& test : cases) {
        EXPECT_NEAR(fixture->estimatedInsertedTextWidth("abc", test.context), test.width, 1e-9) << test.name;
    }
    // An estimated caret moves at least 21 points.
    EXPECT_NEAR(fixture->estimatedInsertedTextWidth("a", contextWithCaret(10, std::nullopt, Quality::estimated)), 21,
                1e-9);
}

TEST(SuggestionCoordinatorPresentationTest, PredictedCaretMovesWithTheDirectionOfTheText)
{
    CoordinatorFixture fixture;
    struct Case {
        const char* name;
        std::string precedingText;
        std::string inserted;
        double x;
    };
    const std::vector<Case> cases{
        {"latin", "Hello", "abc", 124},
        {"hebrew", "Hello", "שלו", 76},
        {"digits after hebrew", "שלום", "123", 76},
        {"digits after latin", "Hello", "123", 124},
        {"punctuation with nothing before", "", "...", 124},
        {"kana after hebrew", "שלום", "かなe", 124},
        {"kana alone after hebrew", "שלום", "かなか", 76},
    };
    for (const Case& test : cases) {
        FocusedInputContext context = testing::fieldContext(test.precedingText);
        context.observedCharWidth = 8;
        const foundation::Rect caret = fixture->predictedCaretRect(test.inserted, context);
        EXPECT_EQ(caret.x, test.x) << test.name;
        EXPECT_EQ(caret.y, context.caretRect.y) << test.name;
        EXPECT_EQ(caret.height, context.caretRect.height) << test.name;
    }
}

TEST(SuggestionCoordinatorPresentationTest, ThePresenterPlacesGhostTextByTheFieldsPolicy)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick reply");
    ASSERT_TRUE(fixture->interaction().activeSession);
    const size_t showsBefore = fixture.overlay->shows.size();

    // The caret moved, in a field of another application.
    FocusedInputContext safari = testing::fieldContext("Hello there");
    safari.bundleIdentifier = "com.apple.Safari";
    safari.caretRect.x += 10;
    fixture->repinVisibleSuggestion(safari);
    ASSERT_EQ(fixture.overlay->shows.size(), showsBefore + 1);
    const SuggestionOverlayPlacement& placement = fixture.overlay->shows.back().placement;
    EXPECT_EQ(placement.mode, SuggestionOverlayMode::inline_);
    EXPECT_EQ(placement.verticalAlignmentOffset, VerticalAlignmentOffset::constant(1.0));
    EXPECT_EQ(placement.fontSizeAdjustmentFactor, 0.98);
    EXPECT_FALSE(placement.usesMonospacedGhostFont);
    EXPECT_EQ(placement.caretRect, fixture.overlay->shows.back().geometry.caretRect);

    FocusedInputContext excel = testing::fieldContext("Hello there");
    excel.bundleIdentifier = "com.microsoft.Excel";
    fixture->repinVisibleSuggestion(excel);
    EXPECT_EQ(fixture.overlay->shows.size(), showsBefore + 1);
    const std::string hidden = "Overlay hidden because compatibility policy disables inline display.";
    EXPECT_EQ(fixture->overlayState.value(), OverlayState::hidden(hidden));
    EXPECT_EQ(fixture->latestOverlayMessage.value(), hidden);
}

TEST(SuggestionCoordinatorPresentationTest, PreviewsOfAnOverconsumedSessionShowNothingRemaining)
{
    CoordinatorFixture fixture;
    ActiveSuggestionSession session = testing::generatedSession(testing::fieldContext("Hello"), " there");
    session.consumedCharacterCount = 9;
    fixture->latestAcceptanceAction.set("Earlier action.");
    fixture->publishSessionPreviews(session);
    EXPECT_EQ(fixture->latestSuggestionPreview.value(), "");
    EXPECT_EQ(fixture->latestRemainingSuggestionPreview.value(), "");
    EXPECT_EQ(fixture->latestFullSuggestionPreview.value(), " there");
    EXPECT_EQ(fixture->latestRemainingCharacterCount.value(), 0);
    EXPECT_EQ(fixture->latestAcceptedCharacterCount.value(), 9);
    EXPECT_EQ(fixture->latestAcceptanceAction.value(), "Earlier action.");
}

TEST(SuggestionCoordinatorPresentationTest, OptimisticFocusActsOnlyOnTheFocusTrackingModel)
{
    CoordinatorFixture::Options options;
    options.useFocusTrackingModel = true;
    CoordinatorFixture fixture(options);
    std::vector<FocusSnapshot> published;
    const foundation::Subscription subscription = fixture.focusTrackingModel->snapshotPublisher().sink(
        [&](const FocusSnapshot& snapshot) { published.push_back(snapshot); });
    published.clear();

    const FocusedInputContext context = fixture.liveContext(3);
    const foundation::Rect caret{140, 200, 2, 18};
    fixture->applyOptimisticFocus("Hello there quick", caret, context);

    const FocusTrackingModel& model = *fixture.focusTrackingModel;
    EXPECT_EQ(model.optimisticPrecedingText, "Hello there quick");
    EXPECT_EQ(model.optimisticCaretRect, caret);
    EXPECT_EQ(model.optimisticProcessIdentifier, context.processIdentifier);
    EXPECT_EQ(model.optimisticElementIdentifier, context.elementIdentifier);
    EXPECT_EQ(model.optimisticExpiration, fixture.executor.now() + 0.5);
    ASSERT_EQ(published.size(), 1U);
    EXPECT_EQ(published[0].context->precedingText, "Hello there quick");
    EXPECT_EQ(published[0].context->selection.location, 17);
    EXPECT_EQ(published[0].context->caretRect.x, 140);

    // Over the fake provider nothing is written or published.
    CoordinatorFixture plain;
    int deliveries = 0;
    const foundation::Subscription plainSubscription =
        plain.focus->snapshotPublisher().sink([&](const FocusSnapshot&) { ++deliveries; });
    plain->applyOptimisticFocus("Hello there quick", caret, plain.liveContext());
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(plain.focus->snapshot().context->precedingText, "Hello there");
}

TEST(SuggestionCoordinatorPresentationTest, PostInsertionChecksLookAt30And100Milliseconds)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick reply");
    ASSERT_TRUE(fixture->interaction().activeSession);
    const int before = fixture.focus->refreshCount;
    fixture->schedulePostInsertionChecks();
    fixture.executor.advance(0.029);
    EXPECT_EQ(fixture.focus->refreshCount, before);
    fixture.executor.advance(0.001);
    EXPECT_EQ(fixture.focus->refreshCount, before + 1);
    fixture.executor.advance(0.069);
    EXPECT_EQ(fixture.focus->refreshCount, before + 1);
    fixture.executor.advance(0.001);
    EXPECT_EQ(fixture.focus->refreshCount, before + 2);
    EXPECT_TRUE(fixture->interaction().activeSession);

    // Without a session and a pending insertion neither check refreshes the focus.
    fixture->handlePointerPress();
    ASSERT_FALSE(fixture->interaction().activeSession);
    ASSERT_FALSE(fixture->interaction().pendingInsertionConsumedCount);
    fixture.executor.runAll();
    const int afterClick = fixture.focus->refreshCount;
    fixture->schedulePostInsertionChecks();
    fixture.executor.advance(0.2);
    EXPECT_EQ(fixture.focus->refreshCount, afterClick);

    // A released coordinator's checks do nothing.
    fixture.presentSuggestion(" quick reply");
    ASSERT_TRUE(fixture->interaction().activeSession);
    const int released = fixture.focus->refreshCount;
    fixture->schedulePostInsertionChecks();
    fixture.coordinator.reset();
    fixture.executor.advance(0.2);
    EXPECT_EQ(fixture.focus->refreshCount, released);
}

TEST(SuggestionCoordinatorPresentationTest, EndingASuggestionKeepsTheGenerationDetails)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    // A chunk accepted, its insertion not yet seen in the field.
    fixture.presentSuggestion(" quick reply");
    ASSERT_TRUE(coordinator.handleAcceptKey(ShortcutType::word));
    ASSERT_TRUE(coordinator.interaction().activeSession);
    ASSERT_EQ(coordinator.interaction().pendingInsertionConsumedCount, 6);
    coordinator.publishSessionPreviews(*coordinator.interaction().activeSession, "Accepted a chunk.");
    coordinator.latestPromptPreview.set("prompt");
    coordinator.latestGenerationNumber.set(5);
    fixture.overlay->show("ick reply", SuggestionOverlayGeometry{}, {});

    coordinator.endActiveSuggestion("Overlay hidden because the user typed through the rest of the suggestion.", false,
                                    "typed-through", "Typed through.",
                                    "User typed through the rest of the suggestion.");

    EXPECT_FALSE(coordinator.interaction().activeSession);
    EXPECT_FALSE(coordinator.interaction().pendingInsertionConsumedCount);
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), std::nullopt);
    EXPECT_EQ(coordinator.latestAcceptanceAction.value(), "User typed through the rest of the suggestion.");
    EXPECT_EQ(coordinator.latestPromptPreview.value(), "prompt");
    EXPECT_EQ(coordinator.latestGenerationNumber.value(), 5U);
    EXPECT_EQ(coordinator.overlayState.value(),
              OverlayState::hidden("Overlay hidden because the user typed through the rest of the suggestion."));
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle());
    EXPECT_EQ(coordinator.latestStageMessage.value(), "Typed through.");

    coordinator.endActiveSuggestion("Overlay hidden.", false, "x", "y", std::nullopt);
    EXPECT_EQ(coordinator.latestAcceptanceAction.value(), std::nullopt);
}

TEST(SuggestionCoordinatorPresentationTest, CurrentFocusedContextUsesTheLatestGeneration)
{
    CoordinatorFixture fixture;
    EXPECT_EQ(fixture->currentFocusedContext(), fixture.liveContext(0));
    fixture->latestGenerationNumber.set(9);
    EXPECT_EQ(fixture->currentFocusedContext(), fixture.liveContext(9));
    fixture.focus->publish(FocusSnapshot{.applicationName = "Finder"});
    EXPECT_EQ(fixture->currentFocusedContext(), std::nullopt);
}

}  // namespace
}  // namespace quillora
