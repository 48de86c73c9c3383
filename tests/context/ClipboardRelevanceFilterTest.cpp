#include "context/ClipboardRelevanceFilter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillora {
namespace {

using foundation::WallTime;

class ClipboardRelevanceFilterTest : public ::testing::Test {
protected:
    WallTime now = WallTime::fromTimeIntervalSinceReferenceDate(1000);
    ClipboardRelevanceFilter filter{[this] { return now; }};

    // Fixes the baseline at change count 1 and moves the pasteboard to change count 2.
    void observeFreshCopy()
    {
        ASSERT_EQ(filter.relevantContext("old copy", 1, "anything"), std::nullopt);
        filter.relevantContext("unrelated", 2, "zzz");
    }
};

TEST_F(ClipboardRelevanceFilterTest, FirstSightFixesTheBaselineAndAnUnchangedClipboardIsNeverAdmitted)
{
    EXPECT_EQ(filter.relevantContext("meeting notes", 7, "meeting notes"), std::nullopt);
    EXPECT_EQ(filter.baselineChangeCount(), 7);
    now += 1;
    EXPECT_EQ(filter.relevantContext("meeting notes", 7, "meeting notes"), std::nullopt);
    EXPECT_EQ(filter.lastObservedChangeDate(), std::nullopt);
}

TEST_F(ClipboardRelevanceFilterTest, AbsentOrBlankTextLeavesTheBaselineAlone)
{
    EXPECT_EQ(filter.relevantContext(std::nullopt, 3, "meeting"), std::nullopt);
    EXPECT_EQ(filter.relevantContext(" \n\t ", 3, "meeting"), std::nullopt);
    EXPECT_EQ(filter.baselineChangeCount(), std::nullopt);
}

TEST_F(ClipboardRelevanceFilterTest, AdmitsMatchingTextForThreeHundredSecondsAfterTheChangeWasSeen)
{
    observeFreshCopy();
    EXPECT_EQ(filter.relevantContext("  The budget draft \n", 2, "about the budget"), "The budget draft");
    now += 300;
    EXPECT_EQ(filter.relevantContext("The budget draft", 2, "about the budget"), "The budget draft");
    now += 0.001;
    EXPECT_EQ(filter.relevantContext("The budget draft", 2, "about the budget"), std::nullopt);
    // A new copy restarts the window.
    EXPECT_EQ(filter.relevantContext("The budget draft", 3, "about the budget"), "The budget draft");
}

TEST_F(ClipboardRelevanceFilterTest, NeedsASharedWordOfThreeLettersOrACJKCharacter)
{
    observeFreshCopy();
    struct Case {
        const char* clipboard;
        const char* preceding;
        bool admitted;
    };
    const Case cases[] = {
        {"go to it", "go to it", false},  // two-letter words never overlap
        {"Cat food", "my CAT", true},  // three letters, any case
        {"東京タワー", "京都", true},  // a shared Han character
        {"회의록 정리", "회의", true},  // shared Hangul syllables
        {"budget", "", false},  // nothing before the caret admits nothing
        {"budgets", "budget", false},  // whole words only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter.relevantContext(c.clipboard, 2, c.preceding).has_value(), c.admitted) << c.clipboard;
    }
}

TEST_F(ClipboardRelevanceFilterTest, LongTextsKeepOnlyTheLinesThatShareAWord)
{
    observeFreshCopy();
    EXPECT_EQ(filter.relevantContext("alpha budget\nbeta\ngamma\ndelta\n", 2, "budget"),
              "alpha budget\nbeta\ngamma\ndelta");
    const std::string tenLines = "one\nthe budget line\nthree\nfour\nfive\nsix\nquarterly review\neight\nnine\nten";
    EXPECT_EQ(filter.relevantContext(tenLines, 2, "budget for the quarterly"), "the budget line\nquarterly review");
    // A carriage return and line feed separate twice, so these three lines count as five.
    EXPECT_EQ(filter.relevantContext("budget\r\nplan\r\nnotes", 2, "budget"), "budget");
}

TEST(ClipboardRelevanceFilterWordSet, SplitsOnNonAlphanumericsAndAddsEachCJKScalar)
{
    EXPECT_EQ(ClipboardRelevanceFilter::wordSet("Hello, wo-rd 東京!"),
              (ClipboardRelevanceFilter::WordSet{"hello", "東京", "東", "京"}));
}

}  // namespace
}  // namespace quillora
