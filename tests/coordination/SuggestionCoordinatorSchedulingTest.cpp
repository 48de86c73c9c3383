// Generation scheduling: when a cycle starts, the host-publish settle check, engine-cache
// resets and the focused-prompt prefill.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;
using testing::millisecondsSince;
using testing::ScriptedPrefillingSuggestionEngine;
using Kind = CapturedInputEvent::Kind;

std::string debounceMessage(int64_t milliseconds)
{
    return "Generating while coalescing presentation for " + std::to_string(milliseconds) + "ms (adaptive debounce).";
}

TEST(SuggestionCoordinatorSchedulingTest, AVisibleReadySuggestionIsOnlyRepinnedWhenTheCaretMoves)
{
    struct Case {
        double move;
        bool repins;
    };
    for (const Case& test : {Case{0.3, false}, Case{2.0, true}}) {
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        fixture.presentSuggestion(" quick reply");
        ASSERT_EQ(coordinator.state.value().kind(), SuggestionDebugState::Kind::ready);
        fixture.field->input().caretRect.x += test.move;
        fixture.publishField();
        const uint64_t work = coordinator.work().latestWorkID;
        const std::string stage = coordinator.latestStageMessage.value();
        coordinator.latestAcceptanceAction.set(std::nullopt);

        coordinator.scheduleGeneration(0);

        EXPECT_EQ(coordinator.work().latestWorkID, work) << test.move;
        EXPECT_EQ(coordinator.latestStageMessage.value(), stage) << test.move;
        EXPECT_EQ(coordinator.state.value().kind(), SuggestionDebugState::Kind::ready) << test.move;
        ASSERT_TRUE(coordinator.scheduledCaretRect()) << test.move;
        EXPECT_EQ(coordinator.scheduledCaretRect()->x, test.repins ? 102.0 : 100.0) << test.move;
        EXPECT_EQ(coordinator.latestAcceptanceAction.value(),
                  test.repins ? std::optional<std::string>("Re-pinned visible suggestion after caret move.")
                              : std::nullopt)
            << test.move;
    }
}

TEST(SuggestionCoordinatorSchedulingTest, TheSameFieldWhileDebouncingOrGeneratingSchedulesAgain)
{
    for (const SuggestionDebugState& state : {SuggestionDebugState::debouncing(), SuggestionDebugState::generating()}) {
        CoordinatorFixture fixture;
        fixture.presentSuggestion(" quick reply");
        fixture->state.set(state);
        const uint64_t work = fixture->work().latestWorkID;
        fixture->scheduleGeneration(0);
        EXPECT_EQ(fixture->work().latestWorkID, work + 1);
        EXPECT_EQ(fixture->state.value(), SuggestionDebugState::debouncing());
    }
}

// A late look at the field (the settle check on a busy machine) after a streaming suggestion
// came onto the screen: the suggestion is for that very text and keeps streaming, so that an
// accept key pressed at it takes what is shown. Once the text differs, work starts again.
TEST(SuggestionCoordinatorSchedulingTest, AStreamingSuggestionForTheSameTextIsNotStartedAgain)
{
    for (const bool textChanged : {false, true}) {
        SCOPED_TRACE(textChanged ? "text changed" : "same text");
        CoordinatorFixture fixture;
        fixture.engine->script(ScriptedSuggestionEngine::answer(
            SuggestionResult{.rawText = " quick reply", .text = " quick reply"}, 1.0, {{.at = 0.1, .text = " quick"}}));
        fixture.engine->script(ScriptedSuggestionEngine::answerText(" again"));
        fixture->scheduleGeneration(0);
        fixture.executor.advance(0.2);
        ASSERT_EQ(fixture.overlay->state().text(), " quick");
        const uint64_t work = fixture->work().latestWorkID;
        if (textChanged) {
            fixture.field->type("!");
            fixture.publishField();
        }

        fixture->scheduleGeneration(0);
        EXPECT_EQ(fixture->work().latestWorkID, textChanged ? work + 1 : work);
        if (!textChanged) {
            EXPECT_TRUE(fixture.press(CapturedInputEvent::Kind::acceptance));
            ASSERT_EQ(fixture.inserter->insertions.size(), 1U);
            EXPECT_EQ(fixture.inserter->insertions[0].plan.text, " quick");
        }
    }
}

TEST(SuggestionCoordinatorSchedulingTest, InstantResultsShortenTheDebounce)
{
    struct Case {
        const char* name;
        std::string precedingText;
        bool dictionaryMatch;
        int64_t debounce;
    };
    const std::vector<Case> cases{
        {"personal-dictionary trigger", "Best regards brb", true, 0},
        {"emoji shortcode", "Ship it :rocket", false, 8},
        {"plain text", "Hello there", false, 15},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.precedingText = test.precedingText});
        if (test.dictionaryMatch) {
            fixture.personalization->scriptedDictionaryMatch =
                InlineAssistSuggestion{.text = "be right back",
                                       .prefixReplacementCharacterCount = 3,
                                       .source = InlineAssistSuggestion::Source::dictionary};
        }
        EXPECT_EQ(fixture->inlineAssistDebounceOverride(),
                  test.debounce == 15 ? std::nullopt : std::optional<int64_t>(test.debounce))
            << test.name;
        fixture->scheduleGeneration(0);
        EXPECT_EQ(fixture->latestStageMessage.value(), debounceMessage(test.debounce)) << test.name;
        EXPECT_EQ(fixture->latestPipelineDiagnostics.value().debounceMilliseconds, test.debounce) << test.name;
    }
}

TEST(SuggestionCoordinatorSchedulingTest, TheTimeSpentWaitingForTheHostShortensTheDebounce)
{
    // A fast typing rhythm asks for 55 ms; the 28 ms waited for the host leave 27. The key is
    // timed when the check settles; intervals are truncated, so each is half a millisecond over.
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    // Three keys before it, 80.5 ms apart, the last 79.5 ms before it.
    coordinator.recordKeystrokeTimestamp();
    fixture.executor.advance(0.0805);
    coordinator.recordKeystrokeTimestamp();
    fixture.executor.advance(0.0805);
    coordinator.recordKeystrokeTimestamp();
    fixture.executor.advance(0.0795);
    fixture.executor.runAfter(0.02, [&] { fixture.field->type("s"); });
    fixture.engine->script(testing::ScriptedSuggestionEngine::answerText(" and more", 0.1));
    fixture.press(Kind::textMutation, "s");
    fixture.executor.advance(0.028);

    EXPECT_EQ(coordinator.recentKeystrokeIntervals(), (std::vector<int64_t>{80, 80, 107}));
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value().debounceMilliseconds, 27);
    EXPECT_EQ(coordinator.effectiveDebounceMilliseconds(fixture.executor.now(), 28), 27);
}

TEST(SuggestionCoordinatorSchedulingTest, TheSettleCheckLooksUntilTheHostShowsTheKey)
{
    struct Case {
        const char* name;
        // What the host does, each at its time after the key.
        std::vector<std::pair<double, std::function<void(testing::ScriptedFocusedField&)>>> host;
        std::vector<int64_t> looks;
        // When the cycle was scheduled, or none.
        std::optional<int64_t> scheduledAt;
        bool hidesForLostField = false;
    };
    const auto type = [](testing::ScriptedFocusedField& field) { field.type("s"); };
    const auto lose = [](testing::ScriptedFocusedField& field) { field.snapshot.context.reset(); };
    const std::vector<Case> cases{
        {"host shows the key after 20 ms", {{0.02, type}}, {12, 28}, 28},
        {"host never shows it", {}, {12, 28, 44, 60}, 60},
        {"field gone at the second look", {{0.02, lose}}, {12, 28}, std::nullopt, true},
        {"field gone only at the last look", {{0.05, lose}}, {12, 28, 44, 60}, 60},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture;
        SuggestionCoordinator& coordinator = *fixture;
        const foundation::WallTime start = fixture.executor.now();
        std::vector<int64_t> looks;
        fixture.settleScheduler = [&](double delay, foundation::Job action) {
            looks.push_back(millisecondsSince(fixture.executor, start) + std::llround(delay * 1000));
            fixture.executor.runAfter(delay, std::move(action));
        };
        std::optional<int64_t> scheduledAt;
        const foundation::Subscription subscription =
            coordinator.state.publisher().sink([&](const SuggestionDebugState& state) {
                if (state.kind() == SuggestionDebugState::Kind::debouncing && !scheduledAt &&
                    coordinator.settleCheckGeneration() > 0) {
                    scheduledAt = millisecondsSince(fixture.executor, start);
                }
            });
        for (const auto& step : test.host) {
            fixture.executor.runAfter(step.first, [&fixture, change = step.second] { change(*fixture.field); });
        }
        fixture.engine->script(testing::ScriptedSuggestionEngine::answerText(" and more"));

        fixture.press(Kind::textMutation, "s");
        fixture.executor.advance(0.1);

        EXPECT_EQ(looks, test.looks) << test.name;
        EXPECT_EQ(scheduledAt, test.scheduledAt) << test.name;
        if (test.hidesForLostField) {
            EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Overlay hidden because the focused field changed.")
                << test.name;
            EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::idle()) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorSchedulingTest, OnlyTheLastOfTwoQuickKeysSchedules)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    int schedules = 0;
    const foundation::Subscription subscription =
        coordinator.state.publisher().sink([&](const SuggestionDebugState& state) {
            schedules += state.kind() == SuggestionDebugState::Kind::debouncing;
        });
    fixture.press(Kind::textMutation, "s");
    fixture.executor.advance(0.005);
    fixture.press(Kind::textMutation, "o");
    const foundation::WallTime second = fixture.executor.now();
    fixture.executor.advance(0.2);

    EXPECT_EQ(schedules, 1);
    ASSERT_EQ(coordinator.keystrokeTimestamps().size(), 1U);
    EXPECT_EQ(millisecondsSince(fixture.executor, second) -
                  millisecondsSince(fixture.executor, coordinator.keystrokeTimestamps()[0]),
              60);
}

TEST(SuggestionCoordinatorSchedulingTest, ACycleLeavesANewerCacheResetToItsOwnWaiters)
{
    CoordinatorFixture fixture;
    SuggestionCoordinator& coordinator = *fixture;
    const uint64_t sequence = coordinator.engineCacheResetCount();
    fixture.engine->script(testing::ScriptedSuggestionEngine::answerText(" and more"));

    // Two resets in a row: the first is replaced before it reaches the engine.
    coordinator.resetEngineCache();
    coordinator.resetEngineCache();
    fixture.executor.runUntilIdle();
    EXPECT_EQ(coordinator.engineCacheResetCount(), sequence + 2);
    EXPECT_EQ(fixture.engine->resetCount(), 1);

    // A cycle waits for a reset that a newer one replaces meanwhile: the newer pair stays.
    coordinator.resetEngineCache();
    coordinator.scheduleGeneration(0);
    fixture.executor.post([&] { coordinator.resetEngineCache(); });
    fixture.executor.runUntilIdle();
    EXPECT_EQ(coordinator.engineCacheResetCount(), sequence + 4);
    ASSERT_TRUE(coordinator.pendingEngineCacheReset());
    EXPECT_EQ(coordinator.pendingEngineCacheReset()->sequence, sequence + 4);
    EXPECT_EQ(fixture.engine->requests().size(), 1U);

    // The next cycle waits for that one and clears it.
    coordinator.scheduleGeneration(0);
    fixture.executor.runUntilIdle();
    EXPECT_FALSE(coordinator.pendingEngineCacheReset());
}

TEST(SuggestionCoordinatorSchedulingTest, APrefillNeedsAPrefillingEngineAndAnEligibleText)
{
    struct Case {
        const char* name;
        bool engineSupportsPrefill;
        std::string precedingText;
        bool prefills;
    };
    const std::vector<Case> cases{
        {"prefilling engine, eligible text", true, "Hello there", true},
        {"engine without prefill", false, "Hello there", false},
        {"web address being typed", true, "see https://example.com/pa", false},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture(CoordinatorFixture::Options{.engineSupportsPrefill = test.engineSupportsPrefill,
                                                               .precedingText = test.precedingText});
        fixture->prefillFocusedPrompt(fixture.liveContext(1));
        EXPECT_EQ(fixture->focusPrefill().has_value(), test.prefills) << test.name;
        fixture.executor.runUntilIdle();
        if (auto* engine = dynamic_cast<ScriptedPrefillingSuggestionEngine*>(fixture.engine.get())) {
            EXPECT_EQ(engine->prefills.size(), test.prefills ? 1U : 0U) << test.name;
        }
    }
}

TEST(SuggestionCoordinatorSchedulingTest, APrefillForAFieldThatLostFocusIsDropped)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.engineSupportsPrefill = true});
    auto& engine = static_cast<ScriptedPrefillingSuggestionEngine&>(*fixture.engine);
    fixture.field->input().focusChangeSequence = 8;
    fixture.field->input().elementIdentifier = "field-3";
    fixture.publishField();
    ASSERT_TRUE(fixture->focusPrefill());

    // Before the cache reset is done another field, with nothing typed, has focus.
    fixture.field->input().focusChangeSequence = 9;
    fixture.field->input().elementIdentifier = "field-2";
    fixture.field->setText("");
    fixture.executor.runUntilIdle();
    EXPECT_TRUE(engine.prefills.empty());
    EXPECT_TRUE(fixture.journal->withPrefix("engine.prefill").empty());
}

TEST(SuggestionCoordinatorSchedulingTest, TheDisabledStateCancelsThePrefill)
{
    CoordinatorFixture fixture(CoordinatorFixture::Options{.engineSupportsPrefill = true});
    auto& engine = static_cast<ScriptedPrefillingSuggestionEngine&>(*fixture.engine);
    fixture->prefillFocusedPrompt(fixture.liveContext(1));
    const foundation::Task<void> prefill = *fixture->focusPrefill();

    // Switching suggestions off leaves the prefill to the availability check.
    SuggestionSettingsSnapshot off = fixture->settingsInEffect();
    off.isGloballyEnabled = false;
    fixture.settings->set(off);
    ASSERT_TRUE(fixture->focusPrefill());
    ASSERT_FALSE(prefill.isCancelled());
    fixture->refreshAvailability();
    EXPECT_FALSE(fixture->focusPrefill());
    EXPECT_TRUE(prefill.isCancelled());
    fixture.executor.runUntilIdle();
    EXPECT_TRUE(engine.prefills.empty());
    EXPECT_EQ(engine.prefillCancellations, 1);
}

TEST(SuggestionCoordinatorSchedulingTest, ReadyScreenContextSchedulesOnlyForTheSameEligibleField)
{
    struct Case {
        const char* name;
        std::function<void(CoordinatorFixture&)> change;
        bool schedules;
    };
    const std::vector<Case> cases{
        {"same field", [](CoordinatorFixture&) {}, true},
        {"another element", [](CoordinatorFixture& fixture) { fixture.field->input().elementIdentifier = "field-2"; },
         false},
        {"another focus", [](CoordinatorFixture& fixture) { fixture.field->input().focusChangeSequence = 8; }, false},
        {"unsupported field",
         [](CoordinatorFixture& fixture) {
             fixture.field->snapshot.capability = FocusCapability::unsupported("Missing caret bounds.");
         },
         false},
        {"ineligible text", [](CoordinatorFixture& fixture) { fixture.field->setText("user@example.com"); }, false},
    };
    for (const Case& test : cases) {
        CoordinatorFixture fixture;
        const FocusedInputSnapshot& field = fixture.field->input();
        const FocusedInputIdentity identity{field.processIdentifier, field.elementIdentifier,
                                            field.focusChangeSequence};
        // The coordinator has seen the field as it is when its screen context becomes ready.
        test.change(fixture);
        fixture.publishField();
        fixture->state.set(SuggestionDebugState::idle());
        const uint64_t work = fixture->work().latestWorkID;
        ASSERT_TRUE(fixture.visualContext->onInjectedContextReady) << test.name;
        fixture.visualContext->onInjectedContextReady(identity);
        EXPECT_EQ(fixture->work().latestWorkID > work, test.schedules) << test.name;
        EXPECT_EQ(fixture->state.value() == SuggestionDebugState::debouncing(), test.schedules) << test.name;
    }
}

}  // namespace
}  // namespace quillora
