#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "personalization/WritingHistorySampleSelection.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"

namespace quillora {
namespace {

using platform::LanguageHypothesis;
using Strings = std::vector<std::string>;

WritingHistorySample querySample(std::string text, std::optional<std::string> app, double createdAt)
{
    return {std::move(text), std::move(app), foundation::WallTime::fromTimeIntervalSinceReferenceDate(createdAt)};
}

WritingHistoryQuery query(std::optional<std::string> app, int64_t maxSamples, int64_t longest = 1,
                          int64_t maxCharacters = 1200, std::optional<std::string> language = std::nullopt)
{
    return {std::move(app), maxSamples, maxCharacters, longest, std::move(language)};
}

// Stored order differs from date order on purpose; "mail" has five samples of different
// lengths, the other applications and no application one or two each.
const std::vector<WritingHistorySample> kHistory = {
    querySample("mail one is the oldest of the mail texts", "mail", 1),
    querySample("mail two is the longest of all the mail texts by far", "mail", 2),
    querySample("notes newest of every sample", "notes", 90),
    querySample("mail five is the newest mail", "mail", 5),
    querySample("nineteen characters", "mail", 99),  // one short of eligible
    querySample("mail three is a medium text", "mail", 3),
    querySample("mail four is a medium text", "mail", 4),
    querySample("chat sample from the chat app", "chat", 80),
    querySample("written without any application", std::nullopt, 85),
    querySample("notes older sample of notes", "notes", 10),
};

TEST(WritingHistoryQueryTest, SelectsByApplicationQuotaLongestAndDate)
{
    const std::vector<WritingHistorySample>& history = kHistory;
    ASSERT_EQ(foundation::text::characterCount(history[4].text), 19u);

    const struct {
        const char* name;
        WritingHistoryQuery query;
        Strings expected;
    } cases[] = {
        {"no samples asked", query("mail", 0), {}},
        {"no characters allowed", query("mail", 4, 1, 0), {}},
        {"no application: newest eligible",
         query(std::nullopt, 3),
         {"notes newest of every sample", "written without any application", "chat sample from the chat app"}},
        {"two newest, longest remaining, then others",
         query("mail", 4),
         {"mail five is the newest mail", "mail four is a medium text",
          "mail two is the longest of all the mail texts by far", "notes newest of every sample"}},
        {"one own sample, then three newest others",
         query("chat", 4),
         {"chat sample from the chat app", "notes newest of every sample", "written without any application",
          "notes older sample of notes"}},
        {"one sample asked still adds the longest",
         query("mail", 1),
         {"mail five is the newest mail", "mail two is the longest of all the mail texts by far"}},
        {"no longest samples",
         query("mail", 3, 0),
         {"mail five is the newest mail", "notes newest of every sample", "written without any application"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(selectWritingHistorySamples(history, testCase.query), testCase.expected) << testCase.name;
    }
    EXPECT_TRUE(selectWritingHistorySamples({history[4]}, query(std::nullopt, 4)).empty());
}

TEST(WritingHistoryQueryTest, TheSameTextOfTwoApplicationsIsChosenOnce)
{
    const std::vector<WritingHistorySample> history = {
        querySample("the very same text in two places", "mail", 3),
        querySample("the very same text in two places", "notes", 2),
        querySample("the very same text in two places", std::nullopt, 4),
        querySample("another text written somewhere", "notes", 1),
    };
    EXPECT_EQ(selectWritingHistorySamples(history, query("mail", 4)),
              (Strings{"the very same text in two places", "another text written somewhere"}));
}

class WritingHistoryLanguageTest : public ::testing::Test {
protected:
    void answer(const std::string& text, const char* code, double confidence = 0.9)
    {
        recognizer.setAnswer(text, LanguageHypothesis{code, confidence});
    }

    platform::ScriptedLanguageRecognizer recognizer;
    platform::LanguageRecognizer::Install install{recognizer};
};

TEST_F(WritingHistoryLanguageTest, SamplesInAnotherLanguageAreSwappedFromTheLastBack)
{
    const std::vector<WritingHistorySample> history = {
        querySample("ein deutscher Text aus dem Postfach", "mail", 9),
        querySample("noch ein deutscher Text hier drin", "notes", 8),
        querySample("an english text that is unchosen", "notes", 1),
        querySample("texte sans langue reconnue ici", "notes", 2),
        querySample("a weakly german looking sample", "notes", 3),
    };
    answer("ein deutscher Text aus dem Postfach", "de");
    answer("noch ein deutscher Text hier drin", "de");
    answer("an english text that is unchosen", "en-US");
    answer("a weakly german looking sample", "de", 0.4);  // below the confidence: no language

    // Two chosen German samples, two alternates that fit (undetected counts as fitting).
    EXPECT_EQ(selectWritingHistorySamples(history, query("mail", 2, 0, 1200, "en")),
              (Strings{"texte sans langue reconnue ici", "an english text that is unchosen"}));
    // Alternates run out: the sample that cannot be replaced and all before it stay.
    EXPECT_EQ(selectWritingHistorySamples(history, query("mail", 4, 0, 1200, "en")),
              (Strings{"ein deutscher Text aus dem Postfach", "an english text that is unchosen",
                       "a weakly german looking sample", "texte sans langue reconnue ici"}));
}

TEST_F(WritingHistoryLanguageTest, TheLanguageCodeComparesWithCase)
{
    const std::vector<WritingHistorySample> history = {
        querySample("a simplified chinese sample text", std::nullopt, 2),
        querySample("an alternate of unknown language", std::nullopt, 1),
    };
    answer("a simplified chinese sample text", "zh-Hans");
    const auto chosen = [&history](const char* code) {
        return selectWritingHistorySamples(history, query(std::nullopt, 1, 0, 1200, code)).front();
    };
    EXPECT_EQ(chosen("zh-Hans"), "a simplified chinese sample text");
    EXPECT_EQ(chosen("zh"), "a simplified chinese sample text");
    EXPECT_EQ(chosen("zh-hans"), "an alternate of unknown language");
}

TEST(WritingHistoryQueryTest, CleanedTextsShareTheCharacterBudget)
{
    const std::vector<WritingHistorySample> history = {
        querySample("$$$ ### short *** %%% !!! &&& ^^^ ~~~", std::nullopt, 3),  // cleaned below 20 characters
        querySample("first   kept\n\n  sample with é accents", std::nullopt, 2),
        querySample("second sample that gets cut off", std::nullopt, 1),
    };
    const Strings result = selectWritingHistorySamples(history, query(std::nullopt, 4, 0, 45));
    EXPECT_EQ(result, (Strings{"first kept\nsample with é accents", "second sample"}));

    EXPECT_EQ(selectWritingHistorySamples(history, query(std::nullopt, 4, 0, 31)),
              (Strings{"first kept\nsample with é accent"}));
}

}  // namespace
}  // namespace quillora
