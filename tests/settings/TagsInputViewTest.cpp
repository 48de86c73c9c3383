#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/controls/FlowLayout.h"
#include "settings/controls/TagsInputView.h"

namespace quillora {
namespace {

// An editor over a list held here, counting the writes.
struct EditedList {
    std::vector<std::string> tags;
    int writes = 0;
    TagsInputView editor{[this] { return tags; },
                         [this](const std::vector<std::string>& list) {
                             tags = list;
                             ++writes;
                         },
                         "Add"};
};

TEST(TagsInputView, TypingAndReturnCommitTheTrimmedTextWithoutCommas)
{
    struct Case {
        std::string name;
        std::vector<std::string> typed;  // each a new field text; "\n" presses Return
        std::vector<std::string> expected;
        std::string remaining;
    };
    const std::vector<Case> cases{
        {"comma commits at once", {"w", "wo", "word", "word,"}, {"word"}, ""},
        {"blank Return", {"   ", "\n"}, {}, ""},
        {"inner comma deleted", {"a,b", "\n"}, {"ab"}, ""},
        {"every comma deleted", {"one, two,"}, {"one two"}, ""},
        {"no commit without Return", {"half"}, {}, "half"},
        {"blanks around", {"  spaced  ", "\n"}, {"spaced"}, ""},
    };
    for (const Case& c : cases) {
        EditedList list;
        for (const std::string& text : c.typed) {
            if (text == "\n") {
                list.editor.commitTagInput();
            } else {
                list.editor.setInputText(text);
            }
        }
        EXPECT_EQ(list.tags, c.expected) << c.name;
        EXPECT_EQ(list.editor.inputText(), c.remaining) << c.name;
    }
}

TEST(TagsInputView, ADuplicateIsDiscardedUnderCanonicalEquivalenceButNotAcrossCase)
{
    EditedList list;
    list.tags = {"caf\u00e9"};
    list.editor.setInputText("cafe\u0301,");
    EXPECT_EQ(list.tags, std::vector<std::string>{"caf\u00e9"});
    EXPECT_EQ(list.writes, 0);
    EXPECT_EQ(list.editor.inputText(), "");
    list.editor.setInputText("Caf\u00e9,");
    EXPECT_EQ(list.tags, (std::vector<std::string>{"caf\u00e9", "Caf\u00e9"}));
}

TEST(TagsInputView, RemovingWritesTheListBackWithoutEveryEqualTag)
{
    EditedList list;
    list.tags = {"a", "b", "a"};
    list.editor.removeTag("a");
    EXPECT_EQ(list.tags, std::vector<std::string>{"b"});
    list.editor.removeTag("missing");
    EXPECT_EQ(list.writes, 2) << "written back even when nothing was removed";
}

TEST(TagBubble, RemoveControlIsOpaqueOnlyWhileHovered)
{
    EXPECT_EQ(TagBubble::removeControlOpacity(true), 1.0);
    EXPECT_EQ(TagBubble::removeControlOpacity(false), 0.6);
}

TEST(FlowLayout, WrapsBeforeAChildThatWouldPassTheWidth)
{
    struct Case {
        std::string name;
        std::vector<foundation::Size> children;
        std::optional<double> width;
        foundation::Size size;
        std::vector<foundation::Rect> frames;
    };
    const std::vector<Case> cases{
        {"no children", {}, 100, {100, 0}, {}},
        {"one line", {{40, 20}, {50, 24}}, 100, {100, 24}, {{0, 0, 40, 20}, {48, 0, 50, 24}}},
        {"exact fit stays", {{46, 20}, {46, 20}}, 100, {100, 20}, {{0, 0, 46, 20}, {54, 0, 46, 20}}},
        {"wraps", {{60, 20}, {50, 30}, {30, 10}}, 100, {100, 58}, {{0, 0, 60, 20}, {0, 28, 50, 30}, {58, 28, 30, 10}}},
        {"over-wide first child keeps its line",
         {{150, 20}, {10, 10}},
         100,
         {100, 38},
         {{0, 0, 150, 20}, {0, 28, 10, 10}}},
        {"unspecified width stacks", {{10, 20}, {10, 20}}, std::nullopt, {0, 48}, {{0, 0, 10, 20}, {0, 28, 10, 20}}},
    };
    const FlowLayout layout{8};
    for (const Case& c : cases) {
        EXPECT_EQ(layout.sizeThatFits(c.children, c.width), c.size) << c.name;
        const auto arrangement = layout.arrange(c.children, c.width.value_or(0));
        EXPECT_EQ(arrangement.frames, c.frames) << c.name;
    }
}

}  // namespace
}  // namespace quillora
