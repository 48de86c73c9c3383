#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SuggestionClientError.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using testing::ScriptedSuggestionEngine;

// The host behaviours that later coordinator tests rely on.
TEST(CoordinatorFakesTest, InserterWritesAtTheLaterCaretLikeADirectEdit)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "I like", .trailingText = " pie"});
    const FocusedInputContext base = fixture.liveContext(1);
    fixture.inserter->writeDelay = 0;
    EXPECT_TRUE(fixture.inserter->insert(SuggestionInsertionPlan{.text = " apple"}, base));
    EXPECT_EQ(fixture.field->input().precedingText, "I like apple");
    EXPECT_EQ(fixture.field->input().trailingText, " pie");
    EXPECT_EQ(fixture.field->input().selection, (CharacterRange{12, 0}));

    // A later caret in the handed context wins; a delayed host shows the text only then.
    FocusedInputContext ahead = fixture.liveContext(2);
    ahead.selection.location = 16;
    fixture.inserter->writeDelay = 0.02;
    EXPECT_TRUE(fixture.inserter->insert(SuggestionInsertionPlan{.text = "s", .replacementCharacterCount = 0}, ahead));
    EXPECT_EQ(fixture.field->input().trailingText, " pie");
    fixture.executor.advance(0.02);
    EXPECT_EQ(fixture.field->input().precedingText, "I like apple pies");
    EXPECT_EQ(fixture.field->input().trailingText, "");

    fixture.inserter->succeeds = false;
    EXPECT_FALSE(fixture.inserter->insert(SuggestionInsertionPlan{.text = "x"}, base));
    EXPECT_EQ(fixture.inserter->lastErrorMessage, "Insertion failed.");
    EXPECT_EQ(fixture.inserter->insertions.size(), 3U);
}

foundation::Task<void> collect(std::shared_ptr<SuggestionGenerating> engine, std::vector<std::string>* partials,
                               std::string* outcome, bool stopAfterFirst)
{
    try {
        const SuggestionResult result =
            co_await engine->generate(testing::fieldRequest("Hello"), [=](const std::string& text) {
                partials->push_back(text);
                return !stopAfterFirst;
            });
        *outcome = "result " + result.text;
    } catch (const SuggestionClientError& error) {
        *outcome = "error " + error.message();
    }
}

TEST(CoordinatorFakesTest, EngineFollowsItsScript)
{
    foundation::VirtualTimeExecutor executor;
    SuggestionResult finalResult{.text = " there friend"};
    struct Case {
        const char* name;
        ScriptedSuggestionEngine::Response response;
        bool stopAfterFirst;
        std::vector<std::string> partials;
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"timed partials",
         ScriptedSuggestionEngine::answer(finalResult, 0.04, {{0.01, " the"}, {0.02, " there"}}),
         false,
         {" the", " there"},
         "result  there friend"},
        {"stream stopped",
         ScriptedSuggestionEngine::answer(finalResult, 0.04, {{0.01, " the"}, {0.02, " there"}}),
         true,
         {" the"},
         "error Generation was cancelled."},
        {"cancelled", ScriptedSuggestionEngine::cancelled(), false, {}, "error Generation was cancelled."},
        {"failure", ScriptedSuggestionEngine::failure("Model crashed."), false, {}, "error Model crashed."},
    };
    for (const Case& test : cases) {
        auto engine = std::make_shared<ScriptedSuggestionEngine>();
        engine->script(test.response);
        std::vector<std::string> partials;
        std::string outcome;
        const foundation::Task<void> run = collect(engine, &partials, &outcome, test.stopAfterFirst);
        executor.advance(0.1);
        EXPECT_TRUE(run.isFinished()) << test.name;
        EXPECT_EQ(partials, test.partials) << test.name;
        EXPECT_EQ(outcome, test.outcome) << test.name;
        EXPECT_EQ(engine->requests().size(), 1U) << test.name;
    }

    auto engine = std::make_shared<ScriptedSuggestionEngine>();
    engine->script(ScriptedSuggestionEngine::held(finalResult));
    std::vector<std::string> partials;
    std::string outcome;
    const foundation::Task<void> run = collect(engine, &partials, &outcome, false);
    executor.advance(10);
    EXPECT_FALSE(run.isFinished());
    engine->release();
    executor.advance(0.001);
    EXPECT_EQ(outcome, "result  there friend");
}

}  // namespace
}  // namespace quillora
