// The text checks of constrained decoding: rejected candidate texts, rescoring by the text
// after the caret, and the ordering of candidates inside a word.

#include "RuntimeCoreTesting.h"

#include "output/CaretWordHelpers.h"
#include "output/CompositeWordRecognizer.h"

#include <cmath>

namespace quillora::testing {
namespace {

using Mode = SuggestionContextMode;
using Class = LlamaRuntimeCore::MidWordContinuationClass;

// Knows the listed words and completes their prefixes.
struct ListSystem final : WordRecognizing, SynchronousWordRecognizing {
    explicit ListSystem(std::set<std::string> known) : words(std::move(known)) {}
    bool isValidWord(std::string_view word, std::optional<std::string_view>) const override
    {
        return words.contains(std::string(word));
    }
    bool hasCompletion(std::string_view prefix, std::optional<std::string_view>) const override
    {
        return std::ranges::any_of(words, [&](const std::string& word) { return word.starts_with(prefix); });
    }
    foundation::Task<bool> isValidWordAsync(std::string word, std::optional<std::string>) const override
    {
        co_return words.contains(word);
    }
    std::set<std::string> words;
};

TEST(CandidateTextTest, RejectsPreamblesGluedWordsAndMisspellingsAtTheCaret)
{
    const CompositeWordRecognizer recognizer({}, ListSystem({"there", "the", "cat", "hello", "help"}));
    struct Case {
        std::string candidate;
        std::string before;
        std::string after;
        Mode mode;
        std::string typedPrefix;
        bool withRecognizer;
        bool rejected;
    };
    const std::vector<Case> cases = {
        {"", "teh", "", Mode::generalWriting, "", true, false},
        {"Sure, here is a draft", "Dear Anna,", "", Mode::emailReply, "", false, true},
        {"re cat", "teh", "", Mode::generalWriting, "", true, true},  // "tehre" is no word
        {"re cat", "teh", "", Mode::codeEditor, "", true, false},  // no spelling in code
        {"re cat", "teh", "", Mode::generalWriting, "", false, false},  // no recognizer
        {"re cat", "teh", "tehre again", Mode::generalWriting, "", true, false},  // known from the text
        {"re cat", "I said tehre and teh", "", Mode::generalWriting, "", true, false},
        {"lo", "hel", "", Mode::generalWriting, "", true, false},  // "hello" is open and known
        {"lq", "hel", "", Mode::generalWriting, "", true, true},  // nothing completes "hellq"
        {"lq world", "hel", "", Mode::generalWriting, "", true, true},  // closed "hellq" is no word
        {"lo world", "hel", "", Mode::generalWriting, "", true, false},
        {"Hello there", "say Hello", "", Mode::generalWriting, "Hello", true, false},
        {"The World", "The", "", Mode::generalWriting, "The", true, true},  // a capitalised new word
        {"hello", "東京で", "", Mode::generalWriting, "", true, true},  // Latin glued onto CJK
        {" so!!!!", "Wow", "", Mode::generalWriting, "", false, true},  // a broken word joint
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.candidate + " after " + each.before);
        EXPECT_EQ(LlamaRuntimeCore::rejectsCandidateText(each.candidate, each.before, each.after, each.mode,
                                                         each.typedPrefix, std::nullopt,
                                                         each.withRecognizer ? &recognizer : nullptr),
                  each.rejected);
    }
}

TEST(MidWordContinuationTest, ClassesCandidatesByHowTheyContinueTheWord)
{
    const std::vector<std::tuple<std::string, std::string, Class>> cases = {
        {"Drama club", "Dr", Class::closed},
        {"Dr. Smith", "Dr", Class::boundaryOrEmpty},  // nothing of the word is left to close
        {"Drumsticks", "Dr", Class::longOpen},
        {"Drum", "Dr", Class::shortOpen},
        {"Don't", "Do", Class::closed},
        {"Dr", "Dr", Class::boundaryOrEmpty},
        {"Dr 5", "Dr", Class::boundaryOrEmpty},
    };
    for (const auto& [candidate, typed, expected] : cases) {
        EXPECT_EQ(LlamaRuntimeCore::midWordContinuationClass(candidate, typed), expected) << candidate;
    }
}

TEST(MidWordContinuationTest, PutsBranchesThatCloseTheWordFirstOnlyWhenALongWordStaysOpen)
{
    auto branch = [](std::string text) {
        LocalGenerationBranch result;
        result.text = std::move(text);
        return result;
    };
    auto texts = [](const std::vector<LocalGenerationBranch>& branches) {
        std::vector<std::string> result;
        for (const LocalGenerationBranch& each : branches) {
            result.push_back(each.text);
        }
        return result;
    };
    const std::vector<LocalGenerationBranch> branches = {branch("Drumsticks"), branch("Drums"), branch("Dr. Smith"),
                                                         branch("Drama club"), branch("Dry")};
    const std::optional<std::string> typed = "Dr";
    EXPECT_EQ(texts(LlamaRuntimeCore::reorderedByMidWordContinuation(branches, typed, "Hello Dr", Mode::emailReply)),
              (std::vector<std::string>{"Drama club", "Drums", "Dry", "Dr. Smith", "Drumsticks"}));
    const std::vector<std::string> unchanged = texts(branches);
    EXPECT_EQ(texts(LlamaRuntimeCore::reorderedByMidWordContinuation(branches, typed, "Hello Dr", Mode::codeEditor)),
              unchanged);
    EXPECT_EQ(texts(LlamaRuntimeCore::reorderedByMidWordContinuation(branches, typed, "Hello Dr ", Mode::emailReply)),
              unchanged);  // no word at the caret
    EXPECT_EQ(
        texts(LlamaRuntimeCore::reorderedByMidWordContinuation(branches, std::nullopt, "Hello Dr", Mode::emailReply)),
        unchanged);
    const std::vector<LocalGenerationBranch> noneOpen = {branch("Dry"), branch("Drama club")};
    EXPECT_EQ(texts(LlamaRuntimeCore::reorderedByMidWordContinuation(noneOpen, typed, "Hello Dr", Mode::emailReply)),
              texts(noneOpen));
}

class SuffixRescoringTest : public ::testing::Test {
protected:
    LlamaRuntimeCore& core() { return loaded.core; }
    const llama_vocab* vocabulary() { return core().vocabulary(); }

    // The mean log-probability of the first (up to 3) tokens of `after` following `text`,
    // each from a fresh evaluation.
    float freshMeanLogProbability(const std::string& text, const std::string& after)
    {
        const std::vector<int32_t> tokens = LlamaRuntimeCore::tokenize(text, vocabulary(), false, false);
        std::vector<int32_t> probe = LlamaRuntimeCore::tokenize(after, vocabulary(), false, false);
        probe.resize(std::min<size_t>(probe.size(), 3));
        float sum = 0;
        for (size_t j = 0; j < probe.size(); ++j) {
            std::vector<int32_t> whole = tokens;
            whole.insert(whole.end(), probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(j));
            const LlamaApi::ContextPointer fresh = core().createContext(256, 1, false);
            core().evaluatePrompt(whole, 0, fresh.get(), 8);
            const float* logits = llama_get_logits_ith(fresh.get(), -1);
            const int32_t n = llama_vocab_n_tokens(vocabulary());
            const float m = *std::max_element(logits, logits + n);
            double z = 0;
            for (int32_t k = 0; k < n; ++k) {
                z += std::exp(static_cast<double>(logits[k] - m));
            }
            sum += logits[probe[j]] - (m + static_cast<float>(std::log(z)));
        }
        return sum / static_cast<float>(probe.size());
    }

    static LocalGenerationBranch branch(std::string text, float score)
    {
        LocalGenerationBranch result;
        result.text = std::move(text);
        result.score = score;
        return result;
    }

    LoadedCore loaded;
    LlamaApi::ContextPointer context = core().createContext(256, LlamaRuntimeCore::beamContextSequences, true);
};

TEST_F(SuffixRescoringTest, AddsTheMeanLogProbabilityOfTheTextAfterTheCaret)
{
    const std::string before = "We went to see ";
    const std::string after = "the cat sat on the mat";
    const std::vector<LocalGenerationBranch> branches = {branch("Sam and", -1.0f), branch("Sally", -2.0f),
                                                         branch("Samuel", -3.0f)};
    const std::vector<LocalGenerationBranch> rescored =
        core().rescoredBySuffix(branches, context.get(), before, after, std::string("Sa"), vocabulary());
    ASSERT_EQ(rescored.size(), 3u);
    for (size_t index = 0; index < branches.size(); ++index) {
        EXPECT_EQ(rescored[index].text, branches[index].text);
        // The typed prefix leaves the text before it is appended to the trimmed text before the caret.
        const std::string text = "We went to see" + strippingTypedPrefix(branches[index].text, "Sa");
        EXPECT_NEAR(rescored[index].score, branches[index].score + freshMeanLogProbability(text, after), 1e-3)
            << branches[index].text;
    }
    // At most three evaluation rounds, one per probe token, all branches together.
    EXPECT_TRUE(core().beamDecodeState().anchorSequence.has_value());
}

TEST_F(SuffixRescoringTest, LeavesScoresAloneWithoutTwoBranchesOrTextAfterTheCaret)
{
    const std::vector<LocalGenerationBranch> one = {branch("cat", -1.0f)};
    EXPECT_EQ(core().rescoredBySuffix(one, context.get(), "the ", "sat", std::nullopt, vocabulary())[0].score, -1.0f);
    const std::vector<LocalGenerationBranch> two = {branch("cat", -1.0f), branch("dog", -2.0f)};
    const std::vector<LocalGenerationBranch> same =
        core().rescoredBySuffix(two, context.get(), "the ", "", std::nullopt, vocabulary());
    EXPECT_EQ(same[0].score, -1.0f);
    EXPECT_EQ(same[1].score, -2.0f);
    EXPECT_TRUE(loaded.api->decodes.empty());
}

}  // namespace
}  // namespace quillora::testing
