// The branch count and the candidate utilities of constrained decoding.

#include "local_models/LlamaRuntimeCore.h"

#include "foundation/VirtualTimeExecutor.h"
#include "output/CompositeWordRecognizer.h"
#include "output/CurrentWordTypoGuard.h"
#include "output/SystemWordRecognizer.h"
#include "platform/sim/ScriptedSpellChecker.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using Candidates = std::vector<AutocompleteLogitCandidate>;

TEST(ConstrainedBranchCountTest, FollowsTopKTheSentenceAndACapitalisedTypedWord)
{
    const struct {
        const char* name;
        std::string beforeCursor;
        int64_t topK;
        SuggestionContextMode mode;
        std::optional<std::string> requiredPrefix;
        int count;
    } cases[] = {
        {"plain", "We met anna", 40, SuggestionContextMode::generalWriting, std::nullopt, 2},
        {"capitalised word mid-sentence", "We met Anna", 40, SuggestionContextMode::generalWriting, std::nullopt, 3},
        {"top-k 0 leaves the base", "We met Anna", 0, SuggestionContextMode::generalWriting, std::nullopt, 3},
        {"negative top-k leaves the base", "We met anna", -1, SuggestionContextMode::generalWriting, std::nullopt, 2},
        {"top-k 2 bounds the base", "We met Anna", 2, SuggestionContextMode::generalWriting, std::nullopt, 2},
        {"top-k 1", "Hello Mar", 1, SuggestionContextMode::emailReply, " Mar", 1},
        {"capitalised typed word in prose", "Hello Mar", 2, SuggestionContextMode::emailReply, " Mar", 3},
        {"capitalised typed word in code", "Hello Mar", 2, SuggestionContextMode::codeEditor, " Mar", 2},
        {"lower-case typed word", "Hello mar", 2, SuggestionContextMode::chatMessage, " mar", 2},
        {"blank required prefix", "Hello Mar", 2, SuggestionContextMode::chatMessage, " \n", 2},
        {"no word at the caret", "Hello Mar ", 2, SuggestionContextMode::notesDocs, " ", 2},
    };
    for (const auto& c : cases) {
        LlamaGenerationOptions options;
        options.beforeCursorText = c.beforeCursor;
        options.sampling.topK = c.topK;
        options.sampling.contextMode = c.mode;
        options.sampling.requiredPrefix = c.requiredPrefix;
        EXPECT_EQ(LlamaRuntimeCore::constrainedBranchCount(options), c.count) << c.name;
    }
}

TEST(LogitCandidatesTest, AllCandidatesFollowTheIndex)
{
    const std::vector<float> logits = {0.5f, -1.0f, 2.0f};
    EXPECT_EQ(LlamaRuntimeCore::allLogitCandidates(logits), (Candidates{{0, 0.5f}, {1, -1.0f}, {2, 2.0f}}));
    EXPECT_TRUE(LlamaRuntimeCore::allLogitCandidates({}).empty());
}

TEST(LogitCandidatesTest, TopCandidatesAreTheHeapInItsFinalOrder)
{
    const struct {
        const char* name;
        std::vector<float> logits;
        int64_t k;
        Candidates expected;
    } cases[] = {
        // The root is the worst kept candidate; ties keep the lower index.
        {"three of six", {1, 5, 3, 5, 2, 4}, 3, {{5, 4}, {1, 5}, {3, 5}}},
        {"ties", {2, 2, 2, 2}, 2, {{1, 2}, {0, 2}}},
        {"k of 0 is the single best", {1, 5, 3, 5}, 0, {{1, 5}}},
        {"k as large as the row", {3, 1, 2}, 3, {{0, 3}, {1, 1}, {2, 2}}},
        {"k larger than the row", {3, 1, 2}, 10, {{0, 3}, {1, 1}, {2, 2}}},
        {"empty row", {}, 3, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LlamaRuntimeCore::topLogitCandidates(c.logits, c.k), c.expected) << c.name;
    }
}

TEST(LogitCandidatesTest, TopCandidatesHoldTheBestLogits)
{
    std::vector<float> logits(1000);
    for (size_t index = 0; index < logits.size(); ++index) {
        logits[index] = static_cast<float>((index * 7919) % 1000);
    }
    Candidates top = LlamaRuntimeCore::topLogitCandidates(logits, 5);
    ASSERT_EQ(top.size(), 5u);
    std::vector<float> kept;
    for (const AutocompleteLogitCandidate& candidate : top) {
        kept.push_back(candidate.logit);
        EXPECT_EQ(logits[static_cast<size_t>(candidate.tokenIndex)], candidate.logit);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<float>{995, 996, 997, 998, 999}));
}

TEST(RepeatsNGramTest, FindsTheNGramAnywhereInTheHistory)
{
    const struct {
        int32_t token;
        std::vector<int32_t> history;
        int64_t n;
        bool repeats;
    } cases[] = {
        {6, {5, 6, 5}, 2, true},
        {7, {5, 6, 5}, 2, false},
        {3, {1, 2, 3, 9, 1, 2}, 3, true},
        {4, {1, 2, 3, 9, 1, 2}, 3, false},
        {5, {5, 5}, 2, true},
        {6, {5, 6, 5}, 1, false},  // n below 2
        {6, {5}, 2, false},  // history shorter than n
        {6, {5, 6, 5}, 4, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LlamaRuntimeCore::repeatsNGram(c.token, c.history, c.n), c.repeats)
            << "token " << c.token << ", n " << c.n;
    }
}

class CandidateCreatesTypoTest : public ::testing::Test {
protected:
    CandidateCreatesTypoTest() { checker.addWords("en_US", {"the", "there", "cat", "saw"}); }

    bool createsTypo(std::string_view before, std::string_view previous, std::string_view current,
                     SuggestionContextMode mode = SuggestionContextMode::generalWriting,
                     std::set<std::string> personalTerms = {})
    {
        const CompositeWordRecognizer recognizer(std::move(personalTerms), SystemWordRecognizer());
        const auto guard = CurrentWordTypoGuard::make(std::make_shared<const CompositeWordRecognizer>(recognizer), mode,
                                                      before, "", "en", std::nullopt);
        return LlamaRuntimeCore::candidateCreatesTypo(previous, current, recognizer, *guard);
    }

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedSpellChecker checker{"en_US"};
    platform::SpellChecker::Install install{checker};
};

TEST_F(CandidateCreatesTypoTest, RejectsACompletedWordTheRecognizerDoesNotKnow)
{
    EXPECT_TRUE(createsTypo("I saw teh", "", "re cat"));
    EXPECT_TRUE(createsTypo("I saw teh", "r", "re,"));
    EXPECT_FALSE(createsTypo("I saw th", "", "ere cat"));  // "there" is a word
    EXPECT_FALSE(createsTypo("I saw teh", "", "re cat", SuggestionContextMode::generalWriting, {"tehre"}));
}

TEST_F(CandidateCreatesTypoTest, LetsEverythingElsePass)
{
    EXPECT_FALSE(createsTypo("I saw teh", "", "re"));  // the word is still open
    EXPECT_FALSE(createsTypo("I saw teh", "", " cat"));  // a new word starts
    EXPECT_FALSE(createsTypo("I saw ", "", "tehre cat"));  // no word at the caret
    EXPECT_FALSE(createsTypo("I saw Teh", "", "re cat"));  // a capital: not checked
    EXPECT_FALSE(createsTypo("tehre I saw teh", "", "re cat"));  // the text holds the word
    EXPECT_FALSE(createsTypo("I saw teh", "", "re cat", SuggestionContextMode::codeEditor));
}

}  // namespace
}  // namespace quillora
