#include "text/LanguageHelpers.h"

#include "platform/sim/ScriptedLanguageRecognizer.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillora {
namespace {

using platform::LanguageHypothesis;

TEST(LanguageHelpersTest, EnglishVariantNeedsEnglishAndAKnownRegion)
{
    const struct {
        std::optional<std::string> language;
        std::optional<std::string> region;
        std::optional<std::string> expected;
    } cases[] = {
        {"en", "GB", "British English"},     {"en", "IE", "British English"},
        {"en", "US", "American English"},    {"en", "za", "South African English"},
        {"EN", "NZ", "New Zealand English"}, {"en", "CA", "Canadian English"},
        {"en", "IN", "Indian English"},      {"en", "AU", "Australian English"},
        {"en", "DE", std::nullopt},          {"fr", "CA", std::nullopt},
        {"en", std::nullopt, std::nullopt},  {std::nullopt, "GB", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(englishVariantDisplayName(testCase.language, testCase.region), testCase.expected)
            << testCase.language.value_or("-") << "_" << testCase.region.value_or("-");
    }
    EXPECT_EQ(englishVariantDisplayName(platform::Locale("en_GB")), "British English");
    EXPECT_EQ(englishVariantDisplayName(platform::Locale("en")), std::nullopt);
    EXPECT_EQ(englishVariantDisplayName(platform::Locale("de_DE")), std::nullopt);
}

TEST(LanguageHelpersTest, TokenBudgetScalesByTheLanguageFactorAndNeverShrinks)
{
    const struct {
        int64_t budget;
        std::optional<std::string> language;
        int64_t expected;
    } cases[] = {
        {10, "ja", 19},  // 10 x 2.5 / 1.3 = 19.23
        {10, "es", 11},  // 10.77
        {10, "JA", 19},
        {10, "EN", 10},
        {10, "en-US", 10},
        {10, "xx", 10},
        {10, std::nullopt, 10},
        {100, "hi", 169},  // 169.23
        {13, "de", 17},  // exactly 17
        {1, "vi", 2},  // 1.54
        {0, "ja", 0},
        {-5, "ja", -5},
        {std::numeric_limits<int64_t>::max(), "ja", std::numeric_limits<int64_t>::max()},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(languageScaledTokenBudget(testCase.budget, testCase.language), testCase.expected)
            << testCase.budget << " " << testCase.language.value_or("-");
    }
}

TEST(LanguageHelpersTest, DominantLanguageNeedsEightCharactersAndTheConfidence)
{
    platform::ScriptedLanguageRecognizer recognizer;
    recognizer.setDefaultAnswer(LanguageHypothesis{"en", 0.7});

    EXPECT_EQ(dominantLanguageCode("  \n Seventy\t  \n", 0.1, recognizer), std::nullopt);
    EXPECT_TRUE(recognizer.askedTexts().empty());
    EXPECT_EQ(dominantLanguageCode("  Seventy!  ", 0.1, recognizer), "en");
    EXPECT_EQ(recognizer.askedTexts().back(), "Seventy!");
    EXPECT_EQ(dominantLanguageCode("Seventy!", 0.7, recognizer), "en");
    EXPECT_EQ(dominantLanguageCode("Seventy!", 0.71, recognizer), std::nullopt);

    // Eight characters, not eight bytes: seven accented letters are still too short.
    EXPECT_EQ(dominantLanguageCode("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 0, recognizer), std::nullopt);

    recognizer.setDefaultAnswer(std::nullopt);
    EXPECT_EQ(dominantLanguageCode("no language at all", 0, recognizer), std::nullopt);
}

}  // namespace
}  // namespace quillora
