#include "prompting/TrailingTextOverlap.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

TEST(TrailingTextOverlap, CutsWhereTheCompletionRunsIntoTheReference)
{
    const struct {
        std::string completion;
        std::string reference;
        std::string expected;
    } cases[] = {
        // The reference already begins with the completion.
        {"the meeting", "The meeting is at ten", ""},
        {" \u201CQuoted  text\u201D ", "quoted text and more", ""},
        // The completion begins with the reference: cut to the reference's length.
        {"see you tomorrow at ten", "see you", "see you"},
        {"  Next week works  ", "next week", "Next week"},
        // A suffix of the completion that starts the reference: removed from 4 characters on.
        {"we should meet next week", "next week works", "we should meet"},
        {"pick the blue", "blue car", "pick the"},
        {"I will see you", "you there", "I will see you"},
        {"one two", "two three", "one two"},
        // Nothing in common, or nothing to compare.
        {"a nice day", "Tomorrow", "a nice day"},
        {"  ", "anything", "  "},
        {" keep as is ", " \n", " keep as is "},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(trimmingTrailingTextOverlap(testCase.completion, testCase.reference), testCase.expected)
            << testCase.completion << " | " << testCase.reference;
    }
}

}  // namespace
}  // namespace quillora
