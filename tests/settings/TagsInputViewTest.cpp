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

TEST(TagsInputView, ATagTheCheckRefusesIsNamedWhileTypedAndStaysTypedWithoutBeingWritten)
{
    std::vector<std::string> tags;
    int writes = 0;
    TagsInputView editor{[&] { return tags; },
                         [&](const std::vector<std::string>& list) {
                             tags = list;
                             ++writes;
                         },
                         "Add",
                         [](std::string_view tag, const std::vector<std::string>& list) {
                             return tag.size() > 5 || list.size() >= 2
                                        ? std::optional<std::string>(std::to_string(tag.size()) + " in " +
                                                                     std::to_string(list.size()))
                                        : std::nullopt;
                         }};
    EXPECT_EQ(editor.inputProblem(), std::nullopt) << "nothing typed";
    editor.setInputText("  a,b  ");
    EXPECT_EQ(editor.inputProblem(), std::nullopt) << "checked as it would be committed: ab";
    editor.setInputText("toolong");
    EXPECT_EQ(editor.inputProblem(), "7 in 0");
    editor.commitTagInput();
    editor.setInputText("toolong,");
    EXPECT_EQ(editor.inputText(), "toolong") << "the committing comma goes, the text stays";
    EXPECT_EQ(writes, 0);
    editor.setInputText("one,");
    editor.setInputText("two,");
    editor.setInputText("three,");
    EXPECT_EQ(tags, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(editor.inputText(), "three");
    EXPECT_EQ(editor.inputProblem(), "5 in 2");
    EXPECT_EQ(writes, 2);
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
