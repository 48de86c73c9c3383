// Hosted refinements of the visible local suggestion in the hybrid engine.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;

CoordinatorFixture::Options hybridOptions()
{
    CoordinatorFixture::Options options;
    options.settings.selectedEngine = SuggestionEngineKind::hybridLocalCloud;
    options.precedingText = "Hello";
    return options;
}

// The fixture showing the local suggestion " world again" and a refinement of it started now.
// `typed` goes into the field first; `local` is the local engine's answer.
struct HybridScene {
    CoordinatorFixture fixture{hybridOptions()};
    HybridSuggestionRefinement refinement;

    explicit HybridScene(const std::string& typed = {},
                         SuggestionResult local = SuggestionResult{.text = " world again"})
    {
        if (!typed.empty()) {
            fixture.field->type(typed);
            fixture.publishField();
        }
        fixture.engine->script(testing::ScriptedSuggestionEngine::answer(std::move(local)));
        fixture->scheduleGeneration(0);
        fixture.executor.runAll();
        const FocusedInputContext& base = fixture->interaction().activeSession->baseContext;
        refinement = HybridSuggestionRefinement{
            .result = SuggestionResult{.generation = base.generation,
                                       .rawText = " there, friend",
                                       .text = " there, friend",
                                       .latency = 0.9},
            .focusedInputIdentity = {.processIdentifier = base.processIdentifier,
                                     .elementIdentifier = base.elementIdentifier,
                                     .focusChangeSequence = base.focusChangeSequence},
            .generation = base.generation,
            .localText = " world again",
            .startedAt = fixture.executor.now(),
            .provider = CloudSuggestionProvider::anthropic,
        };
    }

    void deliver()
    {
        const foundation::Task<void> task = fixture->receiveHybridRefinement(refinement);
        fixture.executor.runAll();
        ASSERT_TRUE(task.isFinished());
    }
};

TEST(SuggestionCoordinatorHybridTest, ARefinementReplacesOnlyAnUntouchedLocalSuggestionWithinTheBudget)
{
    struct Case {
        const char* name;
        double delay;
        // Changes the scene before the refinement arrives.
        std::function<void(HybridScene&)> before;
        // Accepted: the milliseconds it took; refused: the stage message.
        std::optional<int64_t> acceptedAfterMilliseconds;
        std::string dropMessage;
        // What the scene is built with (see HybridScene).
        std::string typed{};
        SuggestionResult local{.text = " world again"};
    };
    const auto nothing = [](HybridScene&) {};
    const std::vector<Case> cases{
        {"1.3 s", 1.3, nothing, 1300, {}},
        {"exactly 1.4 s", 1.4, nothing, 1400, {}},
        {"1.5 s", 1.5, nothing, std::nullopt,
         "Dropped cloud refinement because it exceeded the Hybrid latency budget."},
        {"a suggested character typed", 0.2,
         [](HybridScene& scene) {
             scene.fixture.field->type(" ");
             scene.fixture.publishField();
         },
         std::nullopt, "Dropped cloud refinement because focus, field identity, or text generation changed."},
        {"first word accepted before the field shows it", 0.2,
         [](HybridScene& scene) {
             scene.fixture.inserter->writeDelay.reset();
             ASSERT_TRUE(scene.fixture->handleAcceptKey(ShortcutType::word));
         },
         std::nullopt,
         "Dropped cloud refinement because the local suggestion was already partially or fully accepted."},
        {"emoji assist", 0.2,
         [](HybridScene& scene) {
             ASSERT_EQ(scene.fixture->interaction().activeSession->inlineAssistSource,
                       InlineAssistSuggestion::Source::emoji);
         },
         std::nullopt, "Dropped cloud refinement because the local suggestion is a deterministic inline assist.",
         " :rocket"},
        {"autocorrection", 0.2,
         [](HybridScene& scene) {
             ASSERT_EQ(scene.fixture->interaction().activeSession->prefixReplacementCharacterCount, 2);
         },
         std::nullopt, "Dropped cloud refinement because the local suggestion is a deterministic inline assist.", "",
         SuggestionResult{.text = " world again", .prefixReplacementCharacterCount = 2}},
        {"selected text in the very state it was asked for", 0.2,
         [](HybridScene& scene) {
             scene.fixture.field->input().selection = {0, 5};
             scene.fixture.publishField();
             scene.refinement.generation = scene.fixture->interaction().contextBuffer.currentContext()->generation;
         },
         std::nullopt, "Dropped cloud refinement because the focused field has selected text."},
        {"another local text", 0.2, [](HybridScene& scene) { scene.refinement.localText = " word"; }, std::nullopt,
         "Dropped cloud refinement because the visible local text no longer matches the cloud baseline."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HybridScene scene(test.typed, test.local);
        CoordinatorFixture& fixture = scene.fixture;
        fixture.executor.advance(test.delay);
        test.before(scene);
        const std::optional<ActiveSuggestionSession> sessionBefore = fixture->interaction().activeSession;
        const std::optional<std::string> visibleBefore =
            fixture.overlay->state().isVisible() ? std::optional(fixture.overlay->state().text()) : std::nullopt;

        scene.deliver();

        const SuggestionPipelineDiagnostics& diagnostics = fixture->latestPipelineDiagnostics.value();
        if (test.acceptedAfterMilliseconds) {
            EXPECT_EQ(diagnostics.hybridRefinementMilliseconds, test.acceptedAfterMilliseconds);
            EXPECT_EQ(diagnostics.hybridRefinementDropCount, 0);
            EXPECT_EQ(fixture->interaction().activeSession->fullText, " there, friend");
            EXPECT_EQ(fixture.overlay->shows.back().text, " there, friend");
            EXPECT_EQ(fixture->latestStageMessage.value(), "Accepted a non-empty normalized suggestion.");
        } else {
            EXPECT_EQ(diagnostics.hybridRefinementMilliseconds, std::nullopt);
            EXPECT_EQ(diagnostics.hybridRefinementDropCount, 1);
            EXPECT_EQ(fixture->latestStageMessage.value(), test.dropMessage);
            const std::optional<std::string> visibleAfter =
                fixture.overlay->state().isVisible() ? std::optional(fixture.overlay->state().text()) : std::nullopt;
            EXPECT_EQ(visibleAfter, visibleBefore);
            EXPECT_EQ(fixture->interaction().activeSession, sessionBefore);
        }
    }
}

TEST(SuggestionCoordinatorHybridTest, AfterASwitchToAHostedEngineARefinementIsIgnored)
{
    HybridScene scene;
    SuggestionSettingsSnapshot hosted = scene.fixture->settingsInEffect();
    hosted.selectedEngine = SuggestionEngineKind::openAICloud;
    scene.fixture.settings->set(hosted);
    scene.fixture.executor.runAll();
    const std::string stage = scene.fixture->latestStageMessage.value();

    scene.deliver();

    EXPECT_EQ(scene.fixture->latestPipelineDiagnostics.value().hybridRefinementDropCount, 0);
    EXPECT_EQ(scene.fixture->latestPipelineDiagnostics.value().hybridRefinementMilliseconds, std::nullopt);
    EXPECT_EQ(scene.fixture->latestStageMessage.value(), stage);
}

TEST(SuggestionCoordinatorHybridTest, ARefinementFromAnotherThreadIsJudgedOnTheMainExecutor)
{
    HybridScene scene;
    scene.fixture.executor.advance(0.3);
    std::optional<foundation::Task<void>> task;
    std::thread router([&] { task = scene.fixture->receiveHybridRefinement(scene.refinement); });
    router.join();
    // Nothing was read or changed on the router's thread.
    EXPECT_EQ(scene.fixture->latestPipelineDiagnostics.value().hybridRefinementMilliseconds, std::nullopt);
    EXPECT_EQ(scene.fixture->interaction().activeSession->fullText, " world again");

    scene.fixture.executor.runAll();

    ASSERT_TRUE(task && task->isFinished());
    EXPECT_EQ(scene.fixture->latestPipelineDiagnostics.value().hybridRefinementMilliseconds, 300);
    EXPECT_EQ(scene.fixture->interaction().activeSession->fullText, " there, friend");
}

}  // namespace
}  // namespace quillora
