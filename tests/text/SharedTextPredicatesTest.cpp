#include "text/SharedTextPredicates.h"
#include "focus/MenuBarStatusText.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

namespace text = foundation::text;

TEST(MenuBarStatusTextTest, ReadyPhrasesGoAndNothingLeftMeansNotReady)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"Ready. Autocomplete is live", "Quillora is not ready yet."},
        {" \n\t ", "Quillora is not ready yet."},
        {"", "Quillora is not ready yet."},
        {"READY. Model loaded", "Model loaded"},
        {"  Ready local-first. Open Source in-process  ", "Open Source"},
        {"Quillora READY", "Quillora is not ready yet."},
        {"Paused in Terminal", "Paused in Terminal"},
    };
    for (const auto& [status, compacted] : cases) {
        EXPECT_EQ(compactMenuBarStatusText(status), compacted) << status;
    }
}

// Pads the text with one word of x's to exactly `count` characters.
std::string padded(const std::string& start, std::size_t count)
{
    return start + " " + std::string(count - text::characterCount(start) - 1, 'x');
}

TEST(SharedTextPredicatesTest, PlausibleRefinements)
{
    const std::string local = "Thanks for the update on the new release";  // 40 characters, 8 words
    ASSERT_EQ(text::characterCount(local), 40U);
    const std::vector<std::tuple<std::string_view, std::string, std::string, bool>> cases = {
        {"grows the local text", local, local + " today", true},
        {"grows to 120 characters", local, padded(local + " plus", 120), true},
        {"grows past 120", local, padded(local + " plus", 121), false},
        {"18 words", local, local + " and one two three four five six seven eight nine", true},
        {"19 words", local, local + " and one two three four five six seven eight nine ten", false},
        {"a doubled word", local, local + " and the the notes", false},
        {"a doubled word across case and punctuation", local, local + " notes, Notes.", false},
        {"a preamble", local, "Sure, thanks for the update on the new release", false},
        {"a preamble after blanks", local, "  here's the update on the new release", false},
        {"the local text twice", local, local + " " + local, false},
        {"the local text later", local, "Well, " + local, false},
        {"only the letter case differs", local, "THANKS FOR THE UPDATE ON THE NEW RELEASE", false},
        {"only the end punctuation differs", local, local + "!!", false},
        {"only runs of whitespace differ", local, "Thanks  for the\nupdate on the new   release", false},
        {"same first word within 104 characters", local, padded("Thanks so much for the notes about the", 104), true},
        {"same first word past 104 characters", local, padded("Thanks so much for the notes about the", 105), false},
        {"another first word", local, "Many thanks for the notes on the new release", false},
        {"fewer words", local, "Thanks for all of it", false},
        {"more than six words more", local, "Thanks for the notes on the new release and all the rest of it too",
         false},
        {"an empty hosted text", local, " \n", false},
        {"an empty local text", "", "Thanks", false},
        {"folding lengthens the match", "stra\u00DFe", "STRASSE", true},
        {"folding shortens the match", "STRASSE", "stra\u00DFe", true},
        {"folding runs past the end", "ss", "\u00DF", true},
    };
    for (const auto& [label, a, b, expected] : cases) {
        EXPECT_EQ(isPlausibleRefinement(a, b), expected) << label;
    }
}

TEST(SharedTextPredicatesTest, CJKScalarsAreIdeographsAndHangulSyllables)
{
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"\uD55C\uAE00", true},  // Hangul syllables
        {"\u304B\u30AB", false},  // hiragana and katakana
        {"note \u6F22", true},   {"\uF900", true}, {"\u3400", true}, {"\u33FF\uA000", false}, {"", false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(containsCJKScalar(value), expected) << value;
    }
}

}  // namespace
}  // namespace quillora
