#include "coordination/ContextBuffer.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::fieldSnapshot;

TEST(ContextBuffer, FirstUpdateIsGenerationOneAndAnUnchangedFieldKeepsIt)
{
    ContextBuffer buffer;
    EXPECT_FALSE(buffer.currentContext());
    const FocusedInputSnapshot snapshot = fieldSnapshot("Hello wor", "");
    const FocusedInputContext first = buffer.update(snapshot);
    EXPECT_EQ(first.generation, 1U);
    EXPECT_EQ(first, FocusedInputContext::fromSnapshot(snapshot, 1));
    EXPECT_EQ(buffer.update(snapshot).generation, 1U);
    EXPECT_EQ(buffer.currentContext(), first);
}

TEST(ContextBuffer, TextStateProcessAndFocusChangesAdvanceButGeometryDoesNot)
{
    const FocusedInputSnapshot base = fieldSnapshot("Hello wor", "!");
    const struct {
        const char* label;
        std::function<void(FocusedInputSnapshot&)> change;
        bool advances;
    } cases[] = {
        {"one more character before the caret", [](auto& s) { s.precedingText += "l"; }, true},
        {"text after the caret", [](auto& s) { s.trailingText = "?"; }, true},
        {"caret moved", [](auto& s) { s.selection.location -= 1; }, true},
        {"text selected", [](auto& s) { s.selection.length = 2; }, true},
        {"secure field", [](auto& s) { s.isSecure = true; }, true},
        {"web domain", [](auto& s) { s.webContext = FocusedWebContext{.domain = "example.com"}; }, true},
        {"another process", [](auto& s) { s.processIdentifier += 1; }, true},
        {"new focus of the same field", [](auto& s) { s.focusChangeSequence += 1; }, true},
        {"caret rectangle", [](auto& s) { s.caretRect.x += 40; }, false},
        {"input frame",
         [](auto& s) {
             s.inputFrameRect = foundation::Rect{0, 0, 300, 40};
         },
         false},
        {"font size and character width",
         [](auto& s) {
             s.axFontPointSize = 13;
             s.observedCharWidth = 7;
         },
         false},
        {"caret source", [](auto& s) { s.caretSource = "estimated"; }, false},
    };
    for (const auto& c : cases) {
        ContextBuffer buffer;
        ASSERT_EQ(buffer.update(base).generation, 1U);
        FocusedInputSnapshot changed = base;
        c.change(changed);
        const FocusedInputContext context = buffer.update(changed);
        EXPECT_EQ(context.generation, c.advances ? 2U : 1U) << c.label;
        EXPECT_EQ(context, FocusedInputContext::fromSnapshot(changed, context.generation)) << c.label;
    }
}

TEST(ContextBuffer, ResetForgetsTheFieldAndStillCountsUp)
{
    ContextBuffer buffer;
    const FocusedInputSnapshot snapshot = fieldSnapshot("Hello");
    buffer.update(snapshot);
    buffer.update(fieldSnapshot("Hello "));
    ASSERT_EQ(buffer.update(snapshot).generation, 3U);
    buffer.reset();
    EXPECT_FALSE(buffer.currentContext());
    EXPECT_EQ(buffer.update(snapshot).generation, 5U) << "one for the reset, one for the update";
    EXPECT_EQ(buffer.update(snapshot).generation, 5U);
}

}  // namespace
}  // namespace quillora
