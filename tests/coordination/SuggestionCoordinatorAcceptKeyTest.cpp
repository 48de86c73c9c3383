// Accept keys on the coordinator fixture: the gates, chunked acceptance, the window after the
// final chunk, failed insertions and their rollback.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using Kind = CapturedInputEvent::Kind;

// Every stage label reported while it lives, in order.
class StageRecorder {
public:
    explicit StageRecorder(SuggestionCoordinator& coordinator)
        : subscription_(coordinator.latestStageMessage.publisher().dropFirst().sink(
              [this](const std::string& message) { messages.push_back(message); }))
    {
    }
    std::vector<std::string> messages;

private:
    foundation::Subscription subscription_;
};

std::vector<std::string> gateStages(const SuggestionCoordinator& coordinator)
{
    return coordinator.latestPipelineDiagnostics.value().acceptanceGateStages;
}

TEST(SuggestionCoordinatorAcceptKeyTest, MissingInputMonitoringPassesTheKeyAndHidesVisibleGhostText)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    ASSERT_TRUE(fixture->overlayState.value().isVisible());
    ASSERT_TRUE(fixture->overlayState.value().geometry().showsAcceptanceHint);
    fixture.permissions->setInputMonitoringGranted(false);

    EXPECT_FALSE(fixture->handleAcceptKey(ShortcutType::word));

    EXPECT_FALSE(fixture->overlayState.value().isVisible());
    EXPECT_EQ(gateStages(*fixture).back(), "inputMonitoringMissing");
    EXPECT_EQ(fixture->latestOverlayMessage.value(),
              "Keyboard access is required before Quillora can accept the configured key.");
    EXPECT_TRUE(fixture.inserter->insertions.empty());
}

TEST(SuggestionCoordinatorAcceptKeyTest, WordAcceptsKeepTheTailUntilTheLastWord)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    const std::vector<std::string> gatesBefore = gateStages(*fixture);

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
    EXPECT_EQ(fixture.inserter->insertions[0].plan.text, " quick");
    EXPECT_EQ(fixture->overlayState.value().text(), " fox");
    std::vector<std::string> gates = gateStages(*fixture);
    ASSERT_GE(gates.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(gates.end() - 2, gates.end()),
              (std::vector<std::string>{"acceptHintVisible", "finalReadyAcceptable"}));
    EXPECT_EQ(fixture->latestStageMessage.value(), "Inserted next word and kept the remaining tail active.");
    EXPECT_EQ(fixture->latestAcceptanceAction.value(), "Accepted next word with the configured key.");
    EXPECT_TRUE(fixture->holdsAnchor());
    EXPECT_EQ(fixture->interaction().pendingInsertionConsumedCount, 6);
    EXPECT_EQ(fixture->latestRemainingSuggestionPreview.value(), " fox");

    // The host shows the chunk; the post-insertion checks find it there.
    fixture.field->type(" quick");
    fixture.publishField();
    fixture.executor.advance(0.2);
    ASSERT_TRUE(fixture->interaction().activeSession);
    EXPECT_EQ(fixture->interaction().activeSession->remainingText(), " fox");

    const StageRecorder stages(*fixture);
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    EXPECT_EQ(fixture.inserter->insertions.back().plan.text, " fox");
    EXPECT_FALSE(fixture->interaction().activeSession);
    EXPECT_FALSE(fixture->overlayState.value().isVisible());
    EXPECT_NE(std::find(stages.messages.begin(), stages.messages.end(),
                        "Inserted the final suggestion chunk and queued a refresh."),
              stages.messages.end());
}

TEST(SuggestionCoordinatorAcceptKeyTest, FullAcceptOfAGeneratedSuggestionLearnsArmsAndSchedules)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    const StageRecorder stages(*fixture);

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::full));

    EXPECT_EQ(fixture.inserter->insertions.back().plan.text, " quick fox");
    EXPECT_EQ(fixture->latestOverlayMessage.value(),
              "Overlay hidden because the accept key committed the final suggestion chunk.");
    EXPECT_EQ(fixture->latestAcceptanceAction.value(), "Accepted final chunk with the configured key.");
    ASSERT_EQ(fixture.personalization->learned.size(), 1U);
    EXPECT_EQ(fixture.personalization->learned[0].text, " quick fox");
    ASSERT_TRUE(fixture->postExhaustionWindow());
    EXPECT_EQ(fixture->postExhaustionWindow()->expectedPrecedingTextSuffix, "Hello there quick fox");
    EXPECT_NEAR(fixture->postExhaustionWindow()->expiresAt - fixture.executor.now(), 0.8, 1e-6);
    // The final chunk's report, then the next cycle.
    ASSERT_GE(stages.messages.size(), 2U);
    EXPECT_EQ(stages.messages[stages.messages.size() - 2], "Inserted the final suggestion chunk and queued a refresh.");
    EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::debouncing);
    EXPECT_FALSE(fixture->holdsAnchor());
    ASSERT_EQ(fixture.statistics->acceptedTexts.size(), 1U);
    EXPECT_EQ(fixture.statistics->acceptedTexts[0].second, "com.apple.Notes");
}

TEST(SuggestionCoordinatorAcceptKeyTest, ThreeWordChunksRecordThreeAcceptancesAndOneLearnedPhrase)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick brown fox");
    fixture.inserter->writeDelay = 0;

    const FocusedInputContext field = fixture.liveContext();
    // Each chunk goes into the field of the suggestion, after the text that precedes it there.
    for (const auto& [chunk, before] : std::vector<std::pair<std::string, std::string>>{
             {" quick", "Hello there"}, {" brown", "Hello there quick"}, {" fox", "Hello there quick brown"}}) {
        ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word)) << chunk;
        const testing::FakeSuggestionInserter::Insertion& insertion = fixture.inserter->insertions.back();
        EXPECT_EQ(insertion.plan.text, chunk);
        EXPECT_EQ(insertion.context.precedingText, before);
        EXPECT_EQ(insertion.context.elementIdentifier, field.elementIdentifier);
        EXPECT_EQ(insertion.context.processIdentifier, field.processIdentifier);
        fixture.executor.advance(0.2);
    }

    EXPECT_EQ(fixture.statistics->acceptanceLatencies.size(), 3U);
    ASSERT_EQ(fixture.statistics->acceptedTexts.size(), 3U);
    EXPECT_EQ(fixture.statistics->acceptedTexts[1].first, " brown");
    ASSERT_EQ(fixture.personalization->learned.size(), 1U);
    EXPECT_EQ(fixture.personalization->learned[0].text, " quick brown fox");
    EXPECT_TRUE(fixture.journal->withPrefix("history.record").empty());
    EXPECT_EQ(fixture.field->input().precedingText, "Hello there quick brown fox");
}

TEST(SuggestionCoordinatorAcceptKeyTest, AcceptsAfterTheFinalChunkAreQueuedOnceWithinTheWindow)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    fixture.engine->script(testing::ScriptedSuggestionEngine::answerText(" jumps", 5.0));
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::full));

    // The field does not show the final chunk yet.
    EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    EXPECT_EQ(fixture->latestStageMessage.value(),
              "Accept key swallowed while the follow-up prediction was still regenerating.");
    EXPECT_FALSE(fixture->queuedAcceptSuffix());

    fixture.field->type(" quick fox");
    fixture.publishField();
    EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    EXPECT_EQ(fixture->queuedAcceptSuffix(), "Hello there quick fox");
    EXPECT_EQ(fixture->latestStageMessage.value(),
              "Accept key queued; the next ready suggestion will accept its first chunk immediately.");
    EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    EXPECT_EQ(fixture->latestStageMessage.value(),
              "Additional accept key swallowed while one queued accept was already pending.");
    EXPECT_EQ(fixture.inserter->insertions.size(), 1U);

    // Once the window is over, the queued key holds no more, and nothing owns the next one.
    fixture.executor.advance(0.81);
    ASSERT_FALSE(fixture->ownsAcceptKey());
    EXPECT_FALSE(fixture->handleAcceptKey(ShortcutType::word));
    EXPECT_EQ(fixture->latestStageMessage.value(), "Accept key passed through because no valid suggestion was ready.");
}

TEST(SuggestionCoordinatorAcceptKeyTest, EachKeptAcceptKeySaysInTheDebugOutputWhatItDid)
{
    CoordinatorFixture::Options options;
    options.processInfo = CoordinatorFixture::debugRun({"-quillora-private-diagnostics"});
    CoordinatorFixture fixture(options);
    fixture.presentSuggestion(" quick fox");
    fixture.engine->script(testing::ScriptedSuggestionEngine::answerText(" jumps", 5.0));

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::full));
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    fixture.field->type(" quick fox");
    fixture.publishField();
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::phrase));

    std::vector<std::string> lines;
    for (const std::string& write : fixture.debugOutput.writes()) {
        if (write.find("[Suggestion accept] ") != std::string::npos) {
            lines.push_back(write.substr(write.find("[Suggestion accept] ")));
        }
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[Suggestion accept] full key: inserted \" quick fox\" replacing 0\n",
                  "[Suggestion accept] word key: swallowed: postExhaustionTabSwallowed: Accept key swallowed while "
                  "the follow-up "
                  "prediction was still regenerating.\n",
                  "[Suggestion accept] phrase key: queued\n",
              }));
}

struct PlanErrorCase {
    std::string suggestion;
    std::string message;
};

TEST(SuggestionCoordinatorAcceptKeyTest, PlanErrorsFailTheInsertionWithTheirMessage)
{
    const std::vector<PlanErrorCase> cases{
        {" a\xEF\xBF\xBD\x1B", "Suggestion contained invalid replacement text."},
        {" a\x1B", "Suggestion contained unsupported control characters."},
    };
    for (const PlanErrorCase& testCase : cases) {
        SCOPED_TRACE(testCase.message);
        CoordinatorFixture fixture;
        // The engine's text reaches the planner as it came.
        fixture.presentSuggestion(testCase.suggestion);
        ASSERT_EQ(fixture->interaction().activeSession->fullText, testCase.suggestion);

        fixture->handleAcceptKey(ShortcutType::full);

        EXPECT_TRUE(fixture.inserter->insertions.empty());
        EXPECT_EQ(fixture.inserter->lastErrorMessage, testCase.message);
        EXPECT_EQ(fixture.journal->withPrefix("statistics.recordDropped").size(), 1U);
    }
}

TEST(SuggestionCoordinatorAcceptKeyTest, AnInserterFailureWithoutAMessageHasTheDefaultText)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    fixture.inserter->succeeds = false;
    fixture.inserter->failureMessage.reset();

    fixture->handleAcceptKey(ShortcutType::word);

    EXPECT_NE(fixture->latestStageMessage.value().find("Suggestion insertion failed."), std::string::npos);
}

TEST(SuggestionCoordinatorAcceptKeyTest, AFailedChunkRollsBackAndARetryInsertsTheSameChunk)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    const OverlayState overlayBefore = fixture->overlayState.value();
    const SuggestionDebugState stateBefore = fixture->state.value();
    const ActiveSuggestionSession sessionBefore = *fixture->interaction().activeSession;
    fixture.inserter->succeeds = false;

    // The hint is visible: the key stays swallowed.
    EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    EXPECT_EQ(fixture->overlayState.value().text(), overlayBefore.text());
    EXPECT_TRUE(fixture->overlayState.value().geometry().showsAcceptanceHint);
    EXPECT_EQ(fixture->state.value(), stateBefore);
    EXPECT_EQ(fixture->interaction().activeSession, sessionBefore);
    EXPECT_FALSE(fixture->interaction().pendingInsertionConsumedCount);
    EXPECT_FALSE(fixture->holdsAnchor());
    EXPECT_GT(fixture->acceptKeyOwnershipEnd(), fixture.executor.now());

    fixture.inserter->succeeds = true;
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    ASSERT_EQ(fixture.inserter->insertions.size(), 2U);
    EXPECT_EQ(fixture.inserter->insertions[1].plan.text, " quick");
}

TEST(SuggestionCoordinatorAcceptKeyTest, ASecondFailedChunkKeepsTheFirstPendingInsertion)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick brown fox");
    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
    fixture.inserter->succeeds = false;

    EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    EXPECT_EQ(fixture->interaction().pendingInsertionConsumedCount, 6);
    EXPECT_EQ(fixture->interaction().activeSession->remainingText(), " brown fox");
    // The host shows the first chunk: the ghost text survives.
    fixture.field->type(" quick");
    fixture.publishField();
    EXPECT_TRUE(fixture->overlayState.value().isVisible());
    EXPECT_EQ(fixture->interaction().activeSession->remainingText(), " brown fox");
}

TEST(SuggestionCoordinatorAcceptKeyTest, AMidLineChunkLandsAtTheAnchoredCaret)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "I like", .trailingText = " pie"});
    fixture.presentSuggestion(" apple tart");
    fixture.inserter->writeDelay = 0;

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    const FocusedInputContext& handed = fixture.inserter->insertions.at(0).context;
    EXPECT_EQ(handed.precedingText, "I like");
    EXPECT_EQ(handed.trailingText, " pie");
    EXPECT_EQ(handed.selection.location, 6);
    EXPECT_EQ(handed.selection.length, 0);
    EXPECT_EQ(fixture.field->input().precedingText, "I like apple");
    EXPECT_EQ(fixture.field->input().trailingText, " pie");
}

TEST(SuggestionCoordinatorAcceptKeyTest, AMidLineFinalChunkIsLearnedWithTheOptimisticField)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "I like", .trailingText = " pie"});
    fixture.presentSuggestion(" apple");
    fixture.inserter->writeDelay = 0;

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    EXPECT_EQ(fixture.inserter->insertions.at(0).context.selection.location, 6);
    EXPECT_EQ(fixture.field->input().precedingText, "I like apple");
    ASSERT_EQ(fixture.personalization->learned.size(), 1U);
    ASSERT_TRUE(fixture.personalization->learned[0].context);
    EXPECT_EQ(fixture.personalization->learned[0].context->precedingText, "I like apple");
}

TEST(SuggestionCoordinatorAcceptKeyTest, AFailedFinalChunkWhileOwnedPublishesTheRealFieldAndStartsNothing)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = true});
    fixture.presentSuggestion(" fox");
    const size_t requestsBefore = fixture.engine->requests().size();
    fixture.inserter->succeeds = false;

    EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    EXPECT_EQ(fixture.focusProvider()->snapshot().context->precedingText, "Hello there");
    EXPECT_TRUE(fixture->interaction().activeSession);
    EXPECT_FALSE(fixture->holdsAnchor());
    fixture.executor.runAll();
    EXPECT_EQ(fixture.engine->requests().size(), requestsBefore);
}

TEST(SuggestionCoordinatorAcceptKeyTest, AFailedFinalChunkWithoutOwnershipHidesTheGhostText)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = true});
    fixture.presentSuggestion(" fox");
    fixture.inserter->succeeds = false;
    // Ghost text without the hint, the ownership window closed.
    fixture.showGhostText(" fox", false);
    fixture.executor.advance(1.0);

    EXPECT_FALSE(fixture->handleAcceptKey(ShortcutType::word));

    EXPECT_EQ(fixture->latestOverlayMessage.value(), "Overlay hidden because suggestion insertion failed.");
    EXPECT_FALSE(fixture->interaction().activeSession);
    EXPECT_EQ(fixture.focusProvider()->snapshot().context->precedingText, "Hello there");
}

struct DeclineCase {
    const char* name;
    std::string bundleIdentifier;
    bool supported;
    bool ghostText;
    std::string stage;
    std::string message;
    bool swallowed;
};

TEST(SuggestionCoordinatorAcceptKeyTest, DeclinedKeysReportWhyAndAreSwallowedOnlyAtVisibleGhostText)
{
    const std::string spreadsheet = "Spreadsheet cells do not expose a reliable caret for inline ghost text.";
    const std::vector<DeclineCase> cases{
        {"policy refusing Tab at ghost text", "com.microsoft.Excel", true, true, "tabConflictLikely", spreadsheet,
         true},
        {"policy refusing Tab without ghost text", "com.microsoft.Excel", true, false, "tabConflictLikely", spreadsheet,
         false},
        {"unsupported field, high Tab risk", "com.microsoft.VSCode", false, true, "tabConflictLikely", "No caret.",
         true},
        {"unsupported field elsewhere", "com.apple.Notes", false, true, "acceptanceDisabled", "No caret.", true},
    };
    for (const DeclineCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CoordinatorFixture fixture;
        fixture.field->snapshot.bundleIdentifier = testCase.bundleIdentifier;
        fixture.field->input().bundleIdentifier = testCase.bundleIdentifier;
        if (!testCase.supported) {
            fixture.field->snapshot.capability = FocusCapability::unsupported("No caret.");
        }
        fixture.publishField();
        if (testCase.ghostText) {
            fixture.showGhostText(" quick", true);
        } else {
            ASSERT_FALSE(fixture->ownsAcceptKey());
        }

        EXPECT_EQ(fixture->handleAcceptKey(ShortcutType::phrase), testCase.swallowed);

        const std::vector<std::string> gates = gateStages(*fixture);
        if (SuggestionCoordinator::isAcceptanceGateStage(testCase.stage)) {
            ASSERT_FALSE(gates.empty());
            EXPECT_EQ(gates.back(), testCase.stage);
        } else {
            EXPECT_TRUE(gates.empty());
        }
        EXPECT_FALSE(fixture->overlayState.value().isVisible());
        EXPECT_TRUE(fixture.inserter->insertions.empty());
        EXPECT_NE(fixture->latestStageMessage.value().find(testCase.message), std::string::npos)
            << fixture->latestStageMessage.value();
    }
}

TEST(SuggestionCoordinatorAcceptKeyTest, AnInlineAssistInsertsItsWholeTextReplacingItsPrefix)
{
    for (const ShortcutType shortcut : {ShortcutType::word, ShortcutType::phrase, ShortcutType::full}) {
        SCOPED_TRACE(static_cast<int>(shortcut));
        // A personal-dictionary shortcut just typed, expanded in place.
        CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "I saw tbd"});
        fixture.personalization->scriptedDictionaryMatch =
            InlineAssistSuggestion{.text = "the big dog",
                                   .prefixReplacementCharacterCount = 3,
                                   .source = InlineAssistSuggestion::Source::dictionary};
        fixture.presentSuggestion(" and more");
        ASSERT_EQ(fixture->interaction().activeSession->inlineAssistSource, InlineAssistSuggestion::Source::dictionary);
        ASSERT_EQ(fixture.overlay->state().text(), "the big dog");
        const StageRecorder stages(*fixture);

        ASSERT_TRUE(fixture->handleAcceptKey(shortcut));

        ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
        EXPECT_EQ(fixture.inserter->insertions[0].plan.text, "the big dog");
        EXPECT_EQ(fixture.inserter->insertions[0].plan.replacementCharacterCount, 3);
        EXPECT_EQ(fixture->latestStageMessage.value(),
                  "Inserted the final local assist chunk without an immediate generation retry.");
        EXPECT_EQ(fixture->state.value().kind(), SuggestionDebugState::Kind::idle);
        EXPECT_TRUE(fixture.personalization->learned.empty());
    }
}

TEST(SuggestionCoordinatorAcceptKeyTest, AnAcceptedEmojiBecomesTheFirstRecentEmoji)
{
    // The shortcode typed brings its emoji.
    CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = "Great :tada"});
    fixture->scheduleGeneration(0);
    fixture.executor.runAll();
    ASSERT_EQ(fixture->interaction().activeSession->inlineAssistSource, InlineAssistSuggestion::Source::emoji);
    ASSERT_EQ(fixture.overlay->state().text(), "\xF0\x9F\x8E\x89");

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::full));

    EXPECT_EQ(fixture.settings->recentEmojiSelections, std::vector<std::string>{"\xF0\x9F\x8E\x89"});
}

TEST(SuggestionCoordinatorAcceptKeyTest, TheAcceptedChunkIsPublishedOnceInOrder)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.useFocusTrackingModel = true});
    fixture.presentSuggestion(" quick fox");
    std::vector<std::string> published;
    const foundation::Subscription focus =
        fixture.focusProvider()->snapshotPublisher().dropFirst().sink([&](const FocusSnapshot& snapshot) {
            published.push_back("focus " + (snapshot.context ? snapshot.context->precedingText : std::string("none")));
        });
    const foundation::Subscription stages = fixture->latestStageMessage.publisher().dropFirst().sink(
        [&](const std::string& message) { published.push_back("stage " + message); });
    const foundation::Subscription previews = fixture->latestRemainingSuggestionPreview.publisher().dropFirst().sink(
        [&](const std::optional<std::string>& remaining) {
            published.push_back("remaining " + remaining.value_or("-"));
        });

    ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));

    const std::vector<std::string> expected{
        "stage Accept-key hint was visible for a final suggestion.",
        "stage Final visible suggestion validated for accept-key insertion.",
        // The optimistic field, which the focus handling leaves to the accept handling.
        "focus Hello there quick",
        "remaining  fox",
        "remaining  fox",
        "stage Inserted next word and kept the remaining tail active.",
    };
    EXPECT_EQ(published, expected);
    EXPECT_EQ(fixture->interaction().activeSession->consumedCharacterCount, 6);
    EXPECT_EQ(fixture.overlay->state().text(), " fox");
}

TEST(SuggestionCoordinatorAcceptKeyTest, AQueuedAcceptTakesTheFirstWordOfTheNextGeneratedSuggestionInTime)
{
    struct Case {
        const char* name;
        double wait;
        bool inlineAssist;
        bool takes;
    };
    for (const Case& testCase :
         {Case{"within the window", 0.0, false, true}, Case{"after the window", 0.9, false, false},
          Case{"an inline assist", 0.0, true, false}}) {
        SCOPED_TRACE(testCase.name);
        CoordinatorFixture fixture;
        fixture.presentSuggestion(" quick fox");
        fixture.inserter->writeDelay = 0;
        ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::full));
        fixture.publishField();
        ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
        ASSERT_TRUE(fixture->queuedAcceptSuffix());
        fixture.executor.advance(testCase.wait);
        if (testCase.inlineAssist) {
            fixture.personalization->scriptedDictionaryMatch =
                InlineAssistSuggestion{.text = " jumps high", .source = InlineAssistSuggestion::Source::dictionary};
        }

        fixture.presentSuggestion(" jumps high");

        ASSERT_TRUE(fixture->interaction().activeSession);
        EXPECT_EQ(fixture->interaction().activeSession->inlineAssistSource.has_value(), testCase.inlineAssist);
        if (testCase.takes) {
            EXPECT_EQ(fixture.inserter->insertions.back().plan.text, " jumps");
            EXPECT_FALSE(fixture->queuedAcceptSuffix());
        } else {
            EXPECT_EQ(fixture.inserter->insertions.size(), 1U);
            EXPECT_TRUE(fixture->queuedAcceptSuffix());
        }
        if (testCase.inlineAssist) {
            // A key pressed at the inline assist is the user's answer: it outdoes the queued one,
            // which then takes nothing of the suggestion after it.
            ASSERT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
            EXPECT_EQ(fixture.inserter->insertions.back().plan.text, " jumps");
            EXPECT_FALSE(fixture->queuedAcceptSuffix());
        }
    }
}

TEST(SuggestionCoordinatorAcceptKeyTest, ARollbackOfHiddenGhostTextHidesIt)
{
    CoordinatorFixture fixture;
    fixture.presentSuggestion(" quick fox");
    const FocusedInputContext live = fixture.liveContext();
    SuggestionCoordinator::AcceptancePreviewRollback record{
        .overlayState = OverlayState::hidden("Overlay idle."),
        .coordinatorState = SuggestionDebugState::idle(),
        .holdAnchor = true,
        .session = *fixture->interaction().activeSession,
        .liveContext = live,
        .pendingInsertionConsumedCount = 4,
    };

    fixture->rollBackFailedInsertion(record);

    EXPECT_EQ(fixture->latestOverlayMessage.value(), "Overlay hidden because suggestion insertion failed.");
    EXPECT_FALSE(fixture->overlayState.value().isVisible());
    EXPECT_EQ(fixture->interaction().activeSession, record.session);
    EXPECT_EQ(fixture->interaction().pendingInsertionConsumedCount, 4);
    EXPECT_EQ(fixture->state.value(), SuggestionDebugState::idle());
}

}  // namespace
}  // namespace quillora
