#include "focus/FocusApplicationNote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

// The card speaks of the application and of what the user can do, never of accessibility
// attributes; a reason already written for the user stays.
TEST(FocusApplicationNoteTest, TheTrackersReasonsBecomeSentencesForTheUser)
{
    struct Case {
        std::string reason;
        std::string note;
    };
    const std::vector<Case> cases{
        {"Missing selection range.",
         "Firefox ESR does not share this field's text and caret with Quillora, so no suggestions appear here."},
        {"Caret bounds are unavailable.",
         "Firefox ESR does not share this field's text and caret with Quillora, so no suggestions appear here."},
        {"No focused text input", "Click into a text field in Firefox ESR to get suggestions."},
        {"No focused Accessibility element.", "Click into a text field in Firefox ESR to get suggestions."},
        {"Waiting for the browser Accessibility tree to expose the focused field.",
         "Waiting for Firefox ESR to tell which text field is focused."},
        {"Missing editable target.", "This place in Firefox ESR is not a text field you can type in."},
        {"Firefox ESR is not on the accessibility bus, so its text cannot be read. Restart it if it was started "
         "before accessibility was turned on.",
         "Firefox ESR is not on the accessibility bus, so its text cannot be read. Restart it if it was started "
         "before accessibility was turned on."},
        {"Something new and strange.", "Quillora cannot suggest in this field of Firefox ESR."},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(focusApplicationNote("Firefox ESR", test.reason), test.note) << test.reason;
    }
    EXPECT_EQ(focusApplicationNote("", "No focused text input"),
              "Click into a text field in this application to get suggestions.");
}

}  // namespace
}  // namespace quillora
