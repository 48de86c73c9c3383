#include "prompting/SuggestionEligibility.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

struct EligibilityCase {
    std::string text;
    bool eligible;
    // The companion test, for texts the gate refuses.
    bool qualifiesAfterTerminator = false;
};

TEST(SuggestionEligibility, GateAndTrailingTerminatorFollowOneTable)
{
    const EligibilityCase cases[] = {
        // Nothing to continue, or too little.
        {"", false},
        {" \t\n ", false},
        {"a", false},
        {"ab", true},
        {"Hello world", true},
        {"Привет мир", true},
        // A sentence end is continued only after a blank.
        {"Hello world.", false, true},
        {"Hello world!?", false, true},
        {"Hello world. ", true},
        {"Hello world.\n", true},
        {"a.", false, false},
        // Web addresses, URL schemes, e-mail addresses and paths being typed.
        {"See https://example.com/pa", false},
        {"Visit www.example", false},
        {"Write to mailto:bob", false},
        {"Reach bob@exam", false},
        {"Open ~/Documents/no", false},
        {"Edit ./build", false},
        {"Copy C:\\Users", false},
        {"https://example.com.", false, false},
        // A comment opener is no path, but has no alphanumerics either.
        {"//", false},
        // Secrets, tokens, card numbers and codes.
        {"api_key = sk12345", false},
        {"password: hunter2", false},
        {"export GITHUB_TOKEN=abc", false},
        {"my monkey=banana", false},
        {"Token ghp_abcdefghijklmnopqrstuvwx", false},
        {"card 4111 1111 1111 1111", false},
        {"Pay with 4111111111111111", false},
        {"123456", false},
        // Shell command lines.
        {"git status", false},
        {"$ npm install", false},
        {"FOO=bar npm run", false},
        {"Cat pictures are great", false},
        {"Catalogue of pictures", true},
        // Clock times and dates, although the part after the colon alone passes as a shortcode.
        {"Meet at 10:30", false},
        {"Meet at 10:30 pm", false},
        {"Lunch at 9:am", false},
        {"Due 2024-05-01T10:30", false},
        {"Meet at 10:30 :smile", false},
        // An emoji shortcode being typed.
        {"Great job :thumbs", true},
        {"Great job :thumbs_up:", true},
        {"Great job :t", true},
        // Open code fences and Markdown constructs.
        {"```swift\nlet x", false},
        {"```\ncode\n```\nDone and", true},
        {"See the `code", false},
        {"See the `code` here", true},
        {"Read [the docs", false},
        {"Read [the docs](docs", false},
        {"Read [the docs](docs) later", true},
        {"![diagram", false},
        // A member access in code; without a code cue the full stop ends a sentence.
        {"let value = object.", true},
        {"Call the object.", false, true},
        {"The last line\nof text", true},
    };
    for (const EligibilityCase& testCase : cases) {
        EXPECT_EQ(isEligibleForSuggestion(testCase.text), testCase.eligible) << testCase.text;
        EXPECT_EQ(qualifiesAfterTrailingTerminator(testCase.text), testCase.qualifiesAfterTerminator) << testCase.text;
    }
}

TEST(SuggestionEligibility, OnlyTheLastLineIsTested)
{
    EXPECT_TRUE(isEligibleForSuggestion("git status\nThe build is"));
    EXPECT_TRUE(isEligibleForSuggestion("See https://example.com\nand then"));
    EXPECT_FALSE(isEligibleForSuggestion("Notes for today\ngit push"));
}

TEST(SuggestionEligibility, MemberAccessNeedsACodeCueNearTheEnd)
{
    const std::string cue = "let a = 1\n";
    const std::string filler(130, 'x');
    EXPECT_TRUE(isEligibleForSuggestion(cue + "value."));
    EXPECT_FALSE(isEligibleForSuggestion(cue + filler + " value."));
}

TEST(SuggestionEligibility, AlphanumericsOnlyKeepsLettersMarksAndNumbers)
{
    EXPECT_EQ(alphanumericsOnly("a-b 1_2!"), "ab12");
    EXPECT_EQ(alphanumericsOnly("e\u0301 ½"), "e\u0301½");
    EXPECT_EQ(alphanumericsOnly(""), "");
}

}  // namespace
}  // namespace quillora
