#include "prompting/ApproximateQuilloraPromptTokenCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Text.h"

namespace quillora {
namespace {

namespace text = foundation::text;

using TruncationMode = QuilloraPromptTruncationMode;

const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // one character, 7 scalars
const std::string kDecomposedE = "e\u0301";  // one character, 2 scalars

std::string repeated(const std::string& piece, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += piece;
    }
    return result;
}

TEST(ApproximateQuilloraPromptTokenCounter, CountsRunsBetweenWhitespaceAndPunctuation)
{
    const struct {
        const char* label;
        std::string text;
        int64_t expected;
    } cases[] = {
        {"empty", "", 0},
        {"lone line feed", "\n", 0},
        {"carriage return and line feed", "\r\n", 0},
        {"spaces and punctuation only", "  ,.;!?()\"'\u2014\u201C\u201D\u00A0\u3000\t", 0},
        {"two runs of five", "Hello, world!", 2},
        {"twenty characters", "internationalization", 5},
        {"six characters round up", "abcdef", 2},
        {"ten characters round half up", "abcdefghij", 3},
        {"rounding is per run", "a b c", 3},
        {"an apostrophe splits a word", "can't", 2},
        {"a typographic apostrophe splits too", "can\u2019t", 2},
        {"a dash splits", "well-known", 2},
        {"symbols are run characters", "a<b|c+d$e", 2},
        {"an emoji sequence is one character", kFamily, 1},
        {"an emoji sequence counts once in its run", kFamily + "abcde", 2},
        {"combining marks belong to their letter", repeated(kDecomposedE, 6), 2},
        {"digits are run characters", "1234567890", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(estimatedTokenCount(c.text), c.expected) << c.label;
    }
}

TEST(ApproximateQuilloraPromptTokenCounter, RunLengthsMapToTokens)
{
    for (int length = 1; length <= 17; ++length) {
        const int64_t expected = length <= 5 ? 1 : length <= 9 ? 2 : length <= 13 ? 3 : 4;
        EXPECT_EQ(estimatedTokenCount(std::string(static_cast<size_t>(length), 'x')), expected) << length;
    }
}

// Characters that join ASCII neighbours: combining marks after a letter or a space, a
// prepended mark before a blank, keycaps, flags, emoji sequences, carriage returns.
const struct {
    std::string text;
    int64_t expected;
} kJoiningSamples[] = {
    {"abcd\u0301 efgh", 2},
    {"word \u0301\u0301\u0301\u0301\u0301\u0301 word", 2},  // the marks belong to the blank
    {"ab\u0600 cd", 1},  // the blank belongs to the mark
    {"1\uFE0F\u20E3 2\uFE0F\u20E3 3\uFE0F\u20E3abc", 3},
    {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EEab", 1},
    {"line\r\nnext\r\r\n\nend", 3},
    {"x" + kFamily + "y" + kFamily + "\u200Dz", 1},
    {"caf\u00E9 na\u00EFve \u201Cquoted\u201D\u2014dash\u3000\u65E5\u672C\u8A9E\u306E\u6587", 6},
    {"\xFF\xFE"
     "broken bytes\x80",
     4},  // each invalid byte is a replacement character
};

TEST(ApproximateQuilloraPromptTokenCounter, CountsCharactersAsIcuSegmentsThem)
{
    for (const auto& sample : kJoiningSamples) {
        EXPECT_EQ(estimatedTokenCount(sample.text), sample.expected) << sample.text;
        const std::vector<size_t> boundaries = text::characterBoundaries(sample.text);
        const auto isBoundary = [&](size_t offset) {
            return std::find(boundaries.begin(), boundaries.end(), offset) != boundaries.end();
        };
        for (int64_t budget = 0; budget <= sample.expected; ++budget) {
            const size_t start = truncatePreservingStart(sample.text, budget).size();
            const size_t end = truncatePreservingEnd(sample.text, budget).size();
            EXPECT_TRUE(isBoundary(start)) << sample.text << budget;
            EXPECT_TRUE(isBoundary(sample.text.size() - end)) << sample.text << budget;
        }
    }
}

TEST(ApproximateQuilloraPromptTokenCounter, CutsKeepTheLongestFittingEnd)
{
    EXPECT_EQ(truncatePreservingStart("internationalization", 2), "internati");
    EXPECT_EQ(truncatePreservingEnd("internationalization", 2), "alization");
    // Whitespace at the cut stays; no marker is added.
    EXPECT_EQ(truncatePreservingEnd("Hello brave new world", 2), " new world");
    EXPECT_EQ(truncatePreservingStart("Hello brave new world", 2), "Hello brave ");
    // Characters are never split.
    EXPECT_EQ(truncatePreservingStart(repeated(kFamily, 10), 2), repeated(kFamily, 9));
    EXPECT_EQ(truncatePreservingEnd(repeated(kDecomposedE, 10), 2), repeated(kDecomposedE, 9));

    // A budget of 0 keeps only separators, which count nothing; below 0 nothing fits.
    EXPECT_EQ(truncatePreservingStart("Hello, world!", 0), "");
    EXPECT_EQ(truncatePreservingEnd("Hello, world!", 0), "!");
    EXPECT_EQ(truncatePreservingStart("Hello, world!", -3), "");
    EXPECT_EQ(truncatePreservingEnd("Hello, world!", -3), "");
    EXPECT_EQ(truncatePreservingStart("", 5), "");
    EXPECT_EQ(truncatePreservingEnd("Hello, world!", 2), "Hello, world!");
    EXPECT_EQ(truncatePreservingStart("Hello, world!", 100), "Hello, world!");
}

TEST(ApproximateQuilloraPromptTokenCounter, CutsAreExactForEveryBudget)
{
    const std::string texts[] = {
        "The quick brown fox, who'd jumped over 12 lazy dogs, ran away.\nThen: nothing!",
        "supercalifragilisticexpialidocious and antidisestablishmentarianism",
        kFamily + " " + repeated(kDecomposedE, 7) + "\u00A0word\u3000" + kFamily + kFamily,
    };
    for (const std::string& sample : texts) {
        const size_t characters = text::characterCount(sample);
        for (int64_t budget = 0; budget <= estimatedTokenCount(sample); ++budget) {
            const std::string start = truncatePreservingStart(sample, budget);
            const std::string end = truncatePreservingEnd(sample, budget);
            ASSERT_TRUE(sample.starts_with(start));
            ASSERT_TRUE(sample.ends_with(end));
            EXPECT_LE(estimatedTokenCount(start), budget);
            EXPECT_LE(estimatedTokenCount(end), budget);
            const size_t keptStart = text::characterCount(start);
            const size_t keptEnd = text::characterCount(end);
            if (keptStart < characters) {
                EXPECT_GT(estimatedTokenCount(text::prefix(sample, keptStart + 1)), budget) << sample << budget;
            }
            if (keptEnd < characters) {
                EXPECT_GT(estimatedTokenCount(text::suffix(sample, keptEnd + 1)), budget) << sample << budget;
            }
        }
    }
}

TEST(ApproximateQuilloraPromptTokenCounter, TruncateFollowsItsMode)
{
    const std::string sample = "alpha beta gamma delta";
    const struct {
        TruncationMode mode;
        int64_t budget;
        std::string expected;
    } cases[] = {
        {TruncationMode::none, 0, sample},
        {TruncationMode::none, 1, sample},
        {TruncationMode::preserveStart, 0, ""},
        {TruncationMode::preserveEnd, -1, ""},
        {TruncationMode::hard, 0, ""},
        {TruncationMode::preserveStart, 4, sample},
        {TruncationMode::preserveEnd, 9, sample},
        {TruncationMode::preserveStart, 2, "alpha beta "},
        {TruncationMode::hard, 2, "alpha beta "},
        {TruncationMode::preserveEnd, 2, " gamma delta"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncate(sample, c.budget, c.mode), c.expected) << static_cast<int>(c.mode) << " budget " << c.budget;
    }
    EXPECT_EQ(truncate("", 3, TruncationMode::preserveEnd), "");
}

TEST(ApproximateQuilloraPromptTokenCounter, CounterObjectUsesTheEstimate)
{
    const ApproximateQuilloraPromptTokenCounter counter;
    const QuilloraPromptTokenCounting& counting = counter;
    EXPECT_EQ(counting.tokenCount("Hello, world!"), 2);
}

}  // namespace
}  // namespace quillora
