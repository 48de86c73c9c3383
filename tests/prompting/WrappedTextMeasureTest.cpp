#include "prompting/WrappedTextMeasure.h"

#include <gtest/gtest.h>

#include "platform/sim/ScriptedTextMeasurer.h"
#include "text/TextDirection.h"

namespace quillora {
namespace {

using platform::Font;

struct MeasureCase {
    const char* label;
    std::string line;
    double availableWidth;
    WrappedTextMeasure expected;
    double widthScale = 1.0;
    double addedWidth = 0.0;
};

// Every character of the system font at 10 points is 5 points wide.
TEST(WrappedTextMeasure, WrapsRunsOverTheAvailableWidth)
{
    platform::ScriptedTextMeasurer measurer;
    const platform::TextMeasurer::Install install(measurer);
    const std::string twentyCharacters(20, 'a');

    const MeasureCase cases[] = {
        {"empty text", "", 100, {0, 0}},
        {"no available width", "hello", 0, {0, 0}},
        {"negative available width", "hello", -5, {0, 0}},
        {"a fitting text is its drawn width", "hello world", 100, {0, 55}},
        {"leading blanks take no room", "   hello", 100, {0, 25}},
        {"a word that no longer fits starts a new line", "aaaa bbbb cccc", 45, {1, 20}},
        {"an overflowing blank run is dropped at the wrap", "abcdefghi  xyz", 50, {1, 15}},
        {"a word wider than two lines", std::string(25, 'w'), 50, {2, 25}},
        {"an exact multiple fills its last line", twentyCharacters, 50, {1, 50}},
        {"after a full line the next run starts a new one", twentyCharacters + " b", 50, {2, 5}},
        {"scale and added width per run", "ab cd", 100, {0, 21 + 11 + 21}, 2.0, 1.0},
        {"negative runs add nothing", "abc abc", 100, {0, 6}, 1.0, -12.0},
    };
    for (const MeasureCase& c : cases) {
        EXPECT_EQ(measuredTextWidth(c.line, Font::system(10), c.availableWidth, c.widthScale, c.addedWidth), c.expected)
            << c.label;
    }

    // No run counts wider than 13.3 points per UTF-16 code unit before scaling.
    measurer.setCharacterAdvance(Font::system(40), 20);
    const WrappedTextMeasure capped = measuredTextWidth("abc", Font::system(40), 1000, 1.0, 0.0);
    EXPECT_EQ(capped.extraLineCount, 0);
    EXPECT_DOUBLE_EQ(capped.lastLineWidth, 3 * 13.3);
    EXPECT_DOUBLE_EQ(measuredTextWidth("\U0001F600", Font::system(40), 1000, 1.0, 0.0).lastLineWidth, 20.0);
}

TEST(WrappedTextMeasure, SplitsIntoWhitespaceAndWordRuns)
{
    EXPECT_EQ(whitespaceRuns(""), std::vector<std::string>{});
    EXPECT_EQ(whitespaceRuns("  two words\n\tnext "),
              (std::vector<std::string>{"  ", "two", " ", "words", "\n\t", "next", " "}));
    EXPECT_EQ(whitespaceRuns("caf\u00E9\u00A0ok"), (std::vector<std::string>{"caf\u00E9", "\u00A0", "ok"}));
}

TEST(TextDirection, FirstNonWhitespaceScalarDecides)
{
    const struct {
        const char* label;
        std::string text;
        bool expected;
    } cases[] = {
        {"Hebrew after blanks", " \n\t\u05E9\u05DC\u05D5\u05DD", true},
        {"Arabic", "\u0645\u0631\u062D\u0628\u0627", true},
        {"Arabic presentation form", "\uFB50", true},
        {"byte-order mark", "\uFEFFabc", true},
        {"Latin first, Arabic after", "abc \u0645\u0631\u062D\u0628\u0627", false},
        {"digit first", "1 \u05E9", false},
        {"empty", "", false},
        {"only whitespace", " \u00A0\n\u2028", false},
        {"just past the ranges", "\u0900\uFE00\uFF00", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startsWithRightToLeftText(c.text), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace quillora
