// Whole keystroke scenarios on the simulated desktop: the real input monitor and accept tap
// report every key-down, in either order, and TextEdit handles the keys and the insertions at
// once or late.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "platform/KeyCodes.h"
#include "support/ScenarioApplicationFixture.h"

namespace quillora {
namespace {

using testing::ScenarioApplicationFixture;
using testing::ScriptedSuggestionEngine;
using Creation = ScenarioApplicationFixture::Creation;

struct Delivery {
    const char* name;
    Creation creation;
    double hostInputDelay;
};

const std::vector<Delivery> deliveries{
    {"monitor sees keys first, prompt host", Creation::acceptanceThenMonitor, 0},
    {"accept tap sees keys first, prompt host", Creation::monitorThenAcceptance, 0},
    {"monitor sees keys first, late host", Creation::acceptanceThenMonitor, 0.02},
    {"accept tap sees keys first, late host", Creation::monitorThenAcceptance, 0.02},
};

ScenarioApplicationFixture::Options scenarioOptions(const Delivery& delivery)
{
    return ScenarioApplicationFixture::Options{
        .creation = delivery.creation,
        .hostInputDelay = delivery.hostInputDelay,
        .initialText = "Thanks, will send ",
    };
}

std::vector<std::string> acceptedChunks(const ScenarioApplicationFixture& fixture)
{
    std::vector<std::string> chunks;
    for (const auto& [text, bundle] : fixture.statistics->acceptedTexts) {
        chunks.push_back(text);
    }
    return chunks;
}

TEST(SuggestionCoordinatorScenarioTest, TypeThroughAcceptWordsAndQueueAnAcceptForTheFollowUp)
{
    std::vector<std::vector<std::string>> stages;
    for (const Delivery& delivery : deliveries) {
        SCOPED_TRACE(delivery.name);
        ScenarioApplicationFixture fixture(scenarioOptions(delivery));
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" quick reply"));

        fixture.type("a");
        fixture.wait(0.3);
        ASSERT_EQ(fixture.fieldText(), "Thanks, will send a");
        ASSERT_TRUE(fixture.overlay->state().isVisible());
        EXPECT_EQ(fixture.overlay->state().text(), " quick reply");
        EXPECT_TRUE(fixture.overlay->shows.back().geometry.showsAcceptanceHint);

        fixture.type(" q");
        fixture.wait(0.3);
        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a q");
        EXPECT_EQ(fixture.overlay->state().text(), "uick reply");
        EXPECT_EQ(fixture.engine->requests().size(), 1U);

        fixture.pressTab();
        fixture.wait(0.3);
        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick");
        EXPECT_EQ(fixture.overlay->state().text(), " reply");

        // The final chunk starts a new cycle, whose engine takes its time.
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" and see you", 0.3));
        fixture.pressTab();
        fixture.wait(0.05);
        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick reply");
        // Pressed before the follow-up shows: queued, then carried out on it.
        fixture.pressTab();
        fixture.wait(1.0);

        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick reply and");
        EXPECT_EQ(fixture.engine->requests().size(), 2U);
        EXPECT_EQ(std::ranges::count(fixture.statistics->calls, "recordShown"), 2);
        EXPECT_EQ(fixture.statistics->acceptanceLatencies.size(), 3U);
        EXPECT_EQ(acceptedChunks(fixture), (std::vector<std::string>{"uick", " reply", " and"}));
        // Each accept key was acted on once, and none reached the field as a tab.
        EXPECT_EQ(fixture.inserter->insertedTexts, (std::vector<std::string>{"uick", " reply", " and"}));
        ASSERT_EQ(fixture.personalization->learned.size(), 1U);
        EXPECT_EQ(fixture.personalization->learned[0].text, " quick reply");
        EXPECT_EQ(fixture.overlay->state().text(), " see you");

        // Each typed key advanced the suggestion once, although both taps reported it.
        EXPECT_EQ(std::ranges::count(fixture.stageMessages, "User typing matched the active suggestion tail exactly."),
                  2);
        EXPECT_EQ(std::ranges::count(fixture.stageMessages,
                                     "Accept key queued; the next ready suggestion will accept its first chunk "
                                     "immediately."),
                  1);
        stages.push_back(fixture.stageMessages);
    }
    for (const std::vector<std::string>& other : stages) {
        EXPECT_EQ(other, stages.front());
    }
}

const std::vector<Creation> creations{Creation::acceptanceThenMonitor, Creation::monitorThenAcceptance};

const char* nameOf(Creation creation)
{
    return creation == Creation::acceptanceThenMonitor ? "monitor sees keys first" : "accept tap sees keys first";
}

// The scenario's field showing " quick reply" after the user typed "a".
void showFirstSuggestion(ScenarioApplicationFixture& fixture)
{
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" quick reply"));
    fixture.type("a");
    fixture.wait(0.3);
    ASSERT_EQ(fixture.overlay->state().text(), " quick reply");
}

TEST(SuggestionCoordinatorScenarioTest, ADivergingKeyDropsTheSuggestionAndTheNextOneFollowsTheSettleCheck)
{
    for (const Creation creation : creations) {
        SCOPED_TRACE(nameOf(creation));
        ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
        showFirstSuggestion(fixture);
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" note"));

        fixture.type("n");
        fixture.wait(0.3);

        EXPECT_EQ(fixture.fieldText(), "Thanks, will send an");
        EXPECT_EQ(fixture.engine->requests().size(), 2U);
        EXPECT_EQ(fixture.engine->requests().back().prefixText, "Thanks, will send an");
        EXPECT_EQ(fixture.overlay->state().text(), " note");
    }
}

TEST(SuggestionCoordinatorScenarioTest, AFailedNonFinalChunkKeepsTheSuggestionForARetry)
{
    for (const Creation creation : creations) {
        SCOPED_TRACE(nameOf(creation));
        ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
        showFirstSuggestion(fixture);
        fixture.inserter->succeeds = false;

        fixture.pressTab();
        fixture.wait(0.3);
        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a");
        EXPECT_EQ(fixture.overlay->state().text(), " quick reply");

        fixture.inserter->succeeds = true;
        fixture.pressTab();
        fixture.wait(0.3);
        EXPECT_EQ(fixture.inserter->insertedTexts, (std::vector<std::string>{" quick", " quick"}));
        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick");
        EXPECT_EQ(fixture.overlay->state().text(), " reply");
    }
}

TEST(SuggestionCoordinatorScenarioTest, TextPastedByAnotherProgramWhileTheEngineRunsDropsTheStaleResult)
{
    for (const Creation creation : creations) {
        SCOPED_TRACE(nameOf(creation));
        ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
        // One cycle for "a", taking 0.2 s: the key's settle check leaves it running.
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" quick reply", 0.2));
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" to you"));
        fixture.type("a");
        fixture.wait(0.1);
        ASSERT_EQ(fixture.engine->requests().size(), 1U);
        ASSERT_EQ(fixture.engine->requests().back().prefixText, "Thanks, will send a");

        // No key reaches the coordinator: the text just changes.
        fixture.desktop.setText(fixture.standard.textEdit.textArea, "Thanks, will send a copy");
        fixture.wait(0.5);

        const uint64_t liveGeneration = fixture->interaction().contextBuffer.currentContext()->generation;
        const std::string staleDrop = "Dropped stale result because live generation is ";
        const auto dropped = std::ranges::find_if(
            fixture.stageMessages, [&](const std::string& message) { return message.starts_with(staleDrop); });
        ASSERT_NE(dropped, fixture.stageMessages.end());
        EXPECT_EQ(*dropped, staleDrop + std::to_string(liveGeneration) + ".");
        ASSERT_EQ(fixture.engine->requests().size(), 2U);
        EXPECT_EQ(fixture.engine->requests().back().prefixText, "Thanks, will send a copy");
        EXPECT_EQ(fixture.overlay->state().text(), " to you");
    }
}

TEST(SuggestionCoordinatorScenarioTest, RevokingInputMonitoringHidesTheSuggestionAndLetsAcceptKeysThrough)
{
    for (const Creation creation : creations) {
        SCOPED_TRACE(nameOf(creation));
        ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
        showFirstSuggestion(fixture);

        fixture.permissions->setInputMonitoringGranted(false);

        const std::string reason = "Keyboard access is required before Quillora can react to typing.";
        EXPECT_FALSE(fixture.overlay->state().isVisible());
        EXPECT_EQ(fixture.overlay->hideReasons.back(), reason);
        EXPECT_FALSE(fixture->acceptanceController()->isRunning());

        fixture.pressTab();
        fixture.wait(0.1);
        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a\t");
        EXPECT_TRUE(fixture.inserter->insertedTexts.empty());
    }
}

// The user types "a" after "Thanks, will send " and the engine streams `partials` before
// answering `final` 0.3 s after the request.
void typeWithStreamingEngine(ScenarioApplicationFixture& fixture, const std::string& final,
                             std::vector<ScriptedSuggestionEngine::Partial> partials)
{
    const ScriptedSuggestionEngine::Response streaming = ScriptedSuggestionEngine::answer(
        SuggestionResult{.rawText = final, .text = final, .latency = 0.3}, 0.3, std::move(partials));
    // The partials come after the presentation gate opened.
    fixture.engine->script(streaming);
    fixture.type("a");
}

// Waits until the ghost text reads `text`.
void waitForGhost(ScenarioApplicationFixture& fixture, const std::string& text)
{
    for (int step = 0; step < 100 && fixture.overlay->state().text() != text; ++step) {
        fixture.wait(0.005);
    }
}

TEST(SuggestionCoordinatorScenarioTest, AStreamingEngineShowsLatePartialsWithoutTheHintThenItsFinalTextWithIt)
{
    for (const Creation creation : creations) {
        SCOPED_TRACE(nameOf(creation));
        ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
        typeWithStreamingEngine(fixture, " quick reply",
                                {{.at = 0.1, .text = " quick"}, {.at = 0.2, .text = " quick re"}});
        fixture.wait(0.6);

        std::vector<std::pair<std::string, bool>> shown;
        for (const auto& show : fixture.overlay->shows) {
            shown.emplace_back(show.text, show.geometry.showsAcceptanceHint);
        }
        const std::vector<std::pair<std::string, bool>> expected{
            {" quick", false}, {" quick re", false}, {" quick reply", true}};
        EXPECT_EQ(shown, expected);
    }
}

TEST(SuggestionCoordinatorScenarioTest, AnAcceptKeyAtAStreamingPartialInsertsItsChunkOfTheShownText)
{
    const std::string shown = " quick reply, then more";
    struct Key {
        const char* name;
        ModifierFlags flags;
        std::string inserted;
        // What stays on the screen; nothing: the next suggestion follows.
        std::string left;
    };
    const std::vector<Key> keys{
        {"Tab", 0, " quick", " reply, then more"},
        {"Shift-Tab", modifierFlag::shift, " quick reply, then", " more"},
        {"Ctrl-Tab", modifierFlag::command, " quick reply, then more", ""},
    };
    // What the engine would have answered once done: the shown text wins whatever it is.
    const std::vector<ScriptedSuggestionEngine::Partial> partials{{.at = 0.1, .text = shown}};
    ScriptedSuggestionEngine::Response failure{.kind = ScriptedSuggestionEngine::Response::Kind::failure,
                                               .delay = 0.3,
                                               .partials = partials,
                                               .failureMessage = "The engine stopped."};
    const std::vector<std::pair<const char*, ScriptedSuggestionEngine::Response>> finals{
        {"final text goes on from the shown one",
         ScriptedSuggestionEngine::answer({.rawText = shown + " soon", .text = shown + " soon"}, 0.3, partials)},
        {"final text differs",
         ScriptedSuggestionEngine::answer({.rawText = " quiet night", .text = " quiet night"}, 0.3, partials)},
        {"final text empty", ScriptedSuggestionEngine::answer({}, 0.3, partials)},
        {"engine fails", failure},
    };
    for (const Creation creation : creations) {
        for (const Key& key : keys) {
            for (const auto& [finalName, final] : finals) {
                SCOPED_TRACE(std::string(nameOf(creation)) + ", " + key.name + ", " + finalName);
                ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
                fixture.engine->script(final);
                fixture.engine->script(ScriptedSuggestionEngine::answerText(" today"));
                fixture.engine->script(ScriptedSuggestionEngine::answerText(" today"));
                fixture.type("a");
                waitForGhost(fixture, shown);
                ASSERT_EQ(fixture.overlay->state().text(), shown);
                ASSERT_FALSE(fixture.overlay->shows.back().geometry.showsAcceptanceHint);

                // Pressed the instant the partial shows: its chunk goes in at once.
                fixture.pressTab(key.flags);
                fixture.wait(0.001);
                EXPECT_EQ(fixture.fieldText(), "Thanks, will send a" + key.inserted);
                fixture.wait(0.6);

                EXPECT_EQ(fixture.fieldText(), "Thanks, will send a" + key.inserted);
                EXPECT_EQ(fixture.inserter->insertedTexts, std::vector<std::string>{key.inserted});
                EXPECT_EQ(acceptedChunks(fixture), std::vector<std::string>{key.inserted});
                EXPECT_EQ(std::ranges::count(fixture.statistics->calls, "recordShown"), key.left.empty() ? 2 : 1);
                if (!key.left.empty()) {
                    EXPECT_EQ(fixture.overlay->state().text(), key.left);
                    EXPECT_EQ(fixture.engine->requests().back().prefixText, "Thanks, will send a");
                } else {
                    // Used up, the shown text makes way for the next suggestion, as a final one does.
                    EXPECT_EQ(fixture.overlay->state().text(), " today");
                    EXPECT_EQ(fixture.engine->requests().back().prefixText, "Thanks, will send a" + shown);
                }
            }
        }
    }
}

TEST(SuggestionCoordinatorScenarioTest, TheRestOfATakenPartialIsAcceptedAsShownWhileTheEngineIsStopped)
{
    ScenarioApplicationFixture fixture(
        {.creation = Creation::acceptanceThenMonitor, .initialText = "Thanks, will send "});
    typeWithStreamingEngine(fixture, " quiet night", {{.at = 0.1, .text = " quick re"}});
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" ply"));
    fixture.engine->script(ScriptedSuggestionEngine::answerText(" ply"));
    waitForGhost(fixture, " quick re");

    fixture.pressTab();
    fixture.wait(0.6);
    EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick");
    EXPECT_EQ(fixture.overlay->state().text(), " re");
    ASSERT_EQ(fixture.engine->requests().size(), 1U);

    // Two keys at once: each takes its chunk of what is on the screen, the second the next one.
    fixture.pressTab();
    fixture.type("!");
    fixture.wait(0.6);
    EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick re!");
    EXPECT_EQ(fixture.inserter->insertedTexts, (std::vector<std::string>{" quick", " re"}));
}

TEST(SuggestionCoordinatorScenarioTest, AnAcceptKeyRightAfterAClickIsTheUsersKeyForWhereTheClickWent)
{
    // The focus model has not read the field anew when the key comes; a click at the start of
    // the text area moved its caret there.
    struct Case {
        const char* name;
        std::function<void(ScenarioApplicationFixture&)> setUp;
        std::string text;
    };
    const std::vector<Case> cases{
        {"a ready suggestion on the screen", [](ScenarioApplicationFixture& fixture) { showFirstSuggestion(fixture); },
         "Thanks, will send a"},
        {"a streaming partial on the screen",
         [](ScenarioApplicationFixture& fixture) {
             typeWithStreamingEngine(fixture, " quick reply", {{.at = 0.1, .text = " quick"}});
             waitForGhost(fixture, " quick");
         },
         "Thanks, will send a"},
        // The window in which a key is kept for the next suggestion, and owned.
        {"right after the last chunk",
         [](ScenarioApplicationFixture& fixture) {
             showFirstSuggestion(fixture);
             fixture.engine->script(ScriptedSuggestionEngine::answerText(" and see you", 0.3));
             fixture.pressTab(modifierFlag::command);
             fixture.wait(0.05);
         },
         "Thanks, will send a quick reply"},
    };
    for (const Creation creation : creations) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(nameOf(creation)) + ", " + test.name);
            ScenarioApplicationFixture fixture({.creation = creation, .initialText = "Thanks, will send "});
            test.setUp(fixture);
            ASSERT_EQ(fixture.fieldText(), test.text);
            const std::size_t insertions = fixture.inserter->insertedTexts.size();

            fixture.userInput.click({82, 90});
            fixture.pressTab();
            fixture.wait(1.0);

            EXPECT_EQ(fixture.fieldText(), "\t" + test.text);
            EXPECT_EQ(fixture.inserter->insertedTexts.size(), insertions);
            EXPECT_FALSE(fixture.overlay->state().isVisible());
            EXPECT_NE(std::ranges::find(fixture.overlay->hideReasons, "Overlay hidden because the user clicked."),
                      fixture.overlay->hideReasons.end());
        }
    }
}

TEST(SuggestionCoordinatorScenarioTest, ABackspaceBackToAnEarlierSuggestionShowsItAndTheAcceptKeyTakesIt)
{
    struct Case {
        Creation creation;
        // What is on the screen as the key comes, and what the key inserts.
        std::string shown;
        std::string inserted;
        std::size_t requests;
    };
    // Seen by the monitor first, the backspace brings back the suggestion made for the text
    // before it, which is kept; seen by the accept tap first, it hides the ghost and the next
    // suggestion streams in.
    const std::vector<Case> cases{
        {Creation::acceptanceThenMonitor, "b big", "b", 2},
        {Creation::monitorThenAcceptance, " quiet", " quiet", 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(nameOf(test.creation));
        ScenarioApplicationFixture fixture({.creation = test.creation, .initialText = "Thanks, will send "});
        showFirstSuggestion(fixture);
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" big"));
        fixture.type("b");
        fixture.wait(0.3);
        ASSERT_EQ(fixture.overlay->state().text(), " big");
        fixture.engine->script(ScriptedSuggestionEngine::answer({.rawText = " quiet night", .text = " quiet night"},
                                                                0.3, {{.at = 0.1, .text = " quiet"}}));
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" today"));

        fixture.userInput.pressKey(keyCode::deleteBackward);
        fixture.wait(0.15);
        EXPECT_EQ(fixture.overlay->state().text(), test.shown);
        EXPECT_EQ(fixture.engine->requests().size(), test.requests);
        fixture.pressTab();
        fixture.wait(0.001);

        EXPECT_EQ(fixture.fieldText(), "Thanks, will send a" + test.inserted);
        EXPECT_EQ(fixture.inserter->insertedTexts, std::vector<std::string>{test.inserted});
    }
}

TEST(SuggestionCoordinatorScenarioTest, ACycleStartedWhileASuggestionIsShownStreamsNothingOverIt)
{
    ScenarioApplicationFixture fixture(
        {.creation = Creation::acceptanceThenMonitor, .initialText = "Thanks, will send "});
    showFirstSuggestion(fixture);
    fixture.type(" q");
    fixture.wait(0.05);
    ASSERT_EQ(fixture.overlay->state().text(), "uick reply");
    fixture.engine->script(ScriptedSuggestionEngine::answer({.rawText = " quiet night", .text = " quiet night"}, 0.3,
                                                            {{.at = 0.05, .text = " quiet"}}));

    // Started by anything but a key (the models on offer changing, say) for the text as it is.
    fixture->scheduleGeneration(0);
    fixture.wait(0.1);
    EXPECT_EQ(fixture.overlay->state().text(), "uick reply");
    fixture.pressTab();
    fixture.wait(0.001);

    EXPECT_EQ(fixture.fieldText(), "Thanks, will send a quick");
    EXPECT_EQ(fixture.inserter->insertedTexts, std::vector<std::string>{"uick"});
}

}  // namespace
}  // namespace quillora
