#include "focus/FocusTrackingModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "support/ScriptedFocusedField.h"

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

}  // namespace
}  // namespace quillora
