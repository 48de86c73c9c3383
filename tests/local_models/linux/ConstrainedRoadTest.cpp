// The constrained road over the installed English dictionary: its typo guard asks the spell
// checker, so the recorded results hold for the Hunspell checker and its en_US dictionary.

#include "local_models/ConstrainedCases.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "support/MissingComponent.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace quillora::testing {
namespace {

// What the constrained road found for a fixed set of requests when it evaluated the whole
// prompt in a multi-sequence context of its own, created and freed by every generation.
struct RecordedSummary {
    std::string displayText;
    double logProbability;
    int64_t sourceRank;
    int64_t tokenCount;
};

struct RecordedResult {
    std::string visible;
    std::string text;
    std::vector<RecordedSummary> summaries;
};

// Recorded from the constrained road before it ran in the cached context (see the comment
// of the keystroke reuse tests); regenerate with QUILLORA_RECORD_CONSTRAINED=1.
const std::vector<RecordedResult>& recordedResults();

void printRecorded(const ConstrainedCase& c, const RecordedResult& result)
{
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const unsigned char character : text) {
            char buffer[8];
            if (character == '"' || character == '\\') {
                out += '\\';
                out += static_cast<char>(character);
            } else if (character < 0x20 || character >= 0x7f) {
                std::snprintf(buffer, sizeof buffer, "\\x%02x\"\"", character);
                out += buffer;
            } else {
                out += static_cast<char>(character);
            }
        }
        return out + "\"";
    };
    std::printf("        // %s\n        {%s, %s, {", c.name, quoted(result.visible).c_str(),
                quoted(result.text).c_str());
    for (const RecordedSummary& summary : result.summaries) {
        std::printf("{%s, %.9g, %lld, %lld}, ", quoted(summary.displayText).c_str(), summary.logProbability,
                    static_cast<long long>(summary.sourceRank), static_cast<long long>(summary.tokenCount));
    }
    std::printf("}},\n");
}

TEST(ConstrainedRoadTest, TheConstrainedRoadFindsWhatItFoundInAContextOfItsOwn)
{
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic")) {
        QUILLORA_MISSING_COMPONENT("the en_US Hunspell dictionary (hunspell-en-us) is not installed");
    }
    platform::HunspellSpellChecker checker({"/usr/share/hunspell"}, platform::Locale("en_US"));
    platform::SpellChecker::Install install(checker);
    const bool recording = std::getenv("QUILLORA_RECORD_CONSTRAINED") != nullptr;
    const std::vector<ConstrainedCase>& cases = constrainedCases();
    ASSERT_TRUE(recording || recordedResults().size() == cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        const ConstrainedCase& c = cases[index];
        SCOPED_TRACE(c.name);
        CoreWithPrivateModel loaded("tiny-test-model.gguf", c.tokenizer);
        LlamaRuntimeCore& core = loaded.core;
        const LlamaGenerationOptions options = constrainedOptions(c);
        RecordedResult result;
        result.visible = core.generate(c.prompt, 1, options, {});
        result.text = core.lastConstrainedBeamResult()->text;
        for (const auto& summary : core.takeConstrainedBranchSummaries()) {
            result.summaries.push_back(
                {summary.displayText, summary.logProbability, summary.sourceRank, summary.tokenCount});
        }
        if (recording) {
            printRecorded(c, result);
            continue;
        }
        const RecordedResult& expected = recordedResults()[index];
        EXPECT_EQ(result.visible, expected.visible);
        EXPECT_EQ(result.text, expected.text);
        ASSERT_EQ(result.summaries.size(), expected.summaries.size());
        for (size_t rank = 0; rank < expected.summaries.size(); ++rank) {
            EXPECT_EQ(result.summaries[rank].displayText, expected.summaries[rank].displayText) << rank;
            // Scores add up logits divided by the temperature (0.1) over several tokens of a model
            // with half-precision weights, whose rounding depends on how tokens are batched.
            const double score = expected.summaries[rank].logProbability;
            EXPECT_NEAR(result.summaries[rank].logProbability, score, 1e-3 * std::max(1.0, std::abs(score))) << rank;
            EXPECT_EQ(result.summaries[rank].sourceRank, expected.summaries[rank].sourceRank) << rank;
            EXPECT_EQ(result.summaries[rank].tokenCount, expected.summaries[rank].tokenCount) << rank;
        }
    }
}

const std::vector<RecordedResult>& recordedResults()
{
    static const std::vector<RecordedResult> results = {
        // plain
        {" Balt",
         " Balt",
         {
             {" Balt", -1.63777006, 0, 1},
             {" Balt \xd0"
              "\xba"
              "\xd0"
              "\xb8"
              "\xd0"
              "\xbd"
              "\xd0"
              "\xbe"
              " propose Ha Per jazz",
              -4.7118988, 1, 6},
             {" Balt \xd0"
              "\xba"
              "\xd0"
              "\xb8"
              "\xd0"
              "\xbd"
              "\xd0"
              "\xbe"
              " propose Ha Per Ville",
              -5.24885941, 2, 6},
         }},
        // typed prefix
        {"ee}{( idea concerned twice inherited",
         "free}{( idea concerned twice inherited",
         {
             {"ee}{( idea concerned twice inherited", -5.14250946, 0, 6},
             {"ee}{( idea concerned shelter hundreds", -6.03334618, 1, 6},
         }},
        // text after the caret
        {" java tutti Arena theorem theorem",
         " java tutti Arena theorem theorem",
         {
             {" java tutti Arena theorem theorem", -15.1739435, 0, 5},
             {" llamado interaction ic installing och", -15.6248913, 1, 5},
         }},
        // capitalised word
        {"r Dro When Bru Juan",
         "Per Dro When Bru Juan",
         {
             {"r Dro When Bru Juan", -12.4647675, 0, 5},
             {"r Dro striking safe Ha", -12.6384239, 1, 5},
             {"r Dro striking syst\xc3"
              "\xa8"
              "me \xd0"
              "\xb8"
              "\xd0"
              "\xbc"
              "\xd0"
              "\xb0"
              "",
              -13.1532669, 2, 5},
         }},
        // code
        {" wont plans Mitgliedererc dedicated Wonder",
         " wont plans Mitgliedererc dedicated Wonder",
         {
             {" wont plans Mitgliedererc dedicated Wonder", -16.2281685, 0, 6},
             {" seinenlist Wonder fresh Anyone repository", -17.1206303, 1, 6},
         }},
        // fill in the middle
        {"bservice creator uzassociated dc",
         "subservice creator uzassociated dc",
         {
             {"bservice creator uzassociated dc", -15.2581635, 0, 5},
             {"bservice creator uzassociated creator uz", -16.2877693, 1, 6},
             {"bservice creator uzassociated dc rb", -16.9112453, 2, 6},
         }},
    };
    return results;
}

}  // namespace
}  // namespace quillora::testing
