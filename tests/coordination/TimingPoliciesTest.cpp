#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "coordination/AdaptiveDebounce.h"
#include "coordination/LatencyBudgetPolicy.h"
#include "coordination/PostExhaustionAcceptanceWindow.h"
#include "coordination/PostKeystrokeFocusSettlePolicy.h"
#include "coordination/TestHarness.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using foundation::WallTime;

const WallTime kStart = WallTime::fromTimeIntervalSinceReferenceDate(760'000'000.0);

// Keystrokes `intervals` milliseconds apart, the last one `sinceLast` milliseconds before kStart.
// Half milliseconds keep the truncation to whole milliseconds clear of rounding.
std::vector<WallTime> keystrokes(const std::vector<double>& intervals, double sinceLast)
{
    std::vector<WallTime> timestamps{kStart - sinceLast / 1000.0};
    for (auto interval = intervals.rbegin(); interval != intervals.rend(); ++interval) {
        timestamps.insert(timestamps.begin(), timestamps.front() - *interval / 1000.0);
    }
    return timestamps;
}

TEST(AdaptiveDebounce, KeystrokeTimestampsKeepTheLastFiveAndGiveTruncatedIntervals)
{
    std::vector<WallTime> timestamps;
    EXPECT_TRUE(recentKeystrokeIntervals(timestamps).empty());
    for (int index = 0; index < 7; ++index) {
        recordKeystrokeTimestamp(timestamps, kStart + index * 0.1005);
    }
    ASSERT_EQ(timestamps.size(), 5U);
    EXPECT_EQ(timestamps.front(), kStart + 2 * 0.1005);
    EXPECT_EQ(recentKeystrokeIntervals(timestamps), (std::vector<int64_t>{100, 100, 100, 100}));
    // A clock that went backwards gives 0, not a negative interval.
    EXPECT_EQ(recentKeystrokeIntervals({kStart, kStart - 1.0}), (std::vector<int64_t>{0}));
}

TEST(AdaptiveDebounce, MeanIgnoresZeroIntervals)
{
    EXPECT_EQ(meanOfPositiveIntervals({0, 0, 120}), 120);
    EXPECT_EQ(meanOfPositiveIntervals({80, 85, 91}), 85);
    EXPECT_EQ(meanOfPositiveIntervals({0, 0}), std::nullopt);
    EXPECT_EQ(meanOfPositiveIntervals({}), std::nullopt);
}

TEST(AdaptiveDebounce, RhythmDebounce)
{
    const struct {
        int64_t minimum;
        std::vector<int64_t> intervals;
        int64_t sinceLast;
        int64_t elapsed;
        int64_t expected;
    } cases[] = {
        {15, {}, 40, 0, 15},  // no rhythm
        {15, {80, 85, 90}, 40, 0, 55},  // fast typing
        {15, {80, 80}, 351, 0, 15},  // idle since the last key
        {15, {80, 80}, 350, 0, 55},  // 350 ms still counts as typing
        {15, {175}, 100, 0, 35},  // 55 - 85/170 × 40
        {15, {91}, 100, 0, 55},  // 54.76 rounds to 55
        {15, {259}, 100, 0, 15},  // 15.24 rounds to 15
        {15, {260}, 100, 0, 15},       {15, {80}, 40, 30, 25},  // time already spent comes off
        {15, {80}, 40, 50, 15},  // but never below the floor
        {5, {300}, 40, 0, 12},  // the floor is at least 12
        {60, {80}, 40, 0, 60},  // a floor above 55 makes the rhythm irrelevant
        {15, {0, 0, 120}, 40, 0, 48},  // zeros ignored: 55 - 30/170 × 40 = 47.94
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adaptiveDebounceMilliseconds(c.minimum, c.intervals, c.sinceLast, 55, c.elapsed), c.expected)
            << "minimum " << c.minimum << ", since last " << c.sinceLast << ", elapsed " << c.elapsed;
    }
    EXPECT_EQ(adaptiveDebounceMilliseconds(15, {80}, 40, 30, 0), 30) << "capped";
}

TEST(AdaptiveDebounce, EffectiveDebounceFollowsTheLastGenerationTime)
{
    const std::vector<WallTime> fastTyping = keystrokes({80.5, 85.5, 90.5}, 40.5);
    const struct {
        const char* label;
        int64_t setting;
        std::vector<WallTime> timestamps;
        std::optional<int64_t> generation;
        int64_t elapsed;
        int64_t expected;
    } cases[] = {
        {"no keystroke, no timing", 15, {}, std::nullopt, 0, 15},
        {"fast typing, no timing", 15, fastTyping, std::nullopt, 0, 55},
        {"fast typing, fast generation", 15, fastTyping, 50, 0, 15},
        {"fast typing, 70 ms generation", 15, fastTyping, 70, 0, 15},
        {"fast typing, 100 ms generation", 15, fastTyping, 100, 0, 25},
        {"fast typing, 140 ms generation", 15, fastTyping, 140, 0, 25},
        {"fast typing, slow generation", 15, fastTyping, 300, 0, 55},
        {"medium rhythm", 15, keystrokes({175.5}, 100.5), std::nullopt, 0, 35},
        {"idle since the last key", 15, keystrokes({80.5, 80.5}, 351.5), std::nullopt, 0, 15},
        {"30 ms already spent", 15, fastTyping, std::nullopt, 30, 25},
        {"30 ms spent, slow generation", 15, fastTyping, 300, 30, 25},
        {"30 ms spent, medium generation", 15, fastTyping, 100, 30, 15},
        {"high setting", 200, fastTyping, 50, 0, 200},
        {"high setting, idle", 200, {}, std::nullopt, 0, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effectiveDebounceMilliseconds(c.setting, c.timestamps, c.generation, kStart, c.elapsed), c.expected)
            << c.label;
    }
}

TEST(LatencyBudgetPolicy, BreachesExceedTheBudgetAndAreReportedInStageOrder)
{
    using LatencyBudgetPolicy::Breach;
    using LatencyBudgetPolicy::Stage;
    SuggestionPipelineDiagnostics diagnostics;
    diagnostics.generationMilliseconds = 900;  // has no budget
    diagnostics.debounceMilliseconds = 55;
    EXPECT_TRUE(LatencyBudgetPolicy::breaches(diagnostics).empty());
    EXPECT_EQ(LatencyBudgetPolicy::logLine({}), std::nullopt);

    diagnostics.focusRefreshMilliseconds = 16;
    diagnostics.requestBuildMilliseconds = 8;
    diagnostics.overlayUpdateMilliseconds = 8;
    EXPECT_TRUE(LatencyBudgetPolicy::breaches(diagnostics).empty()) << "a measurement equal to its budget";

    diagnostics.overlayUpdateMilliseconds = 9;
    diagnostics.focusRefreshMilliseconds = 23;
    const std::vector<Breach> breaches = LatencyBudgetPolicy::breaches(diagnostics);
    EXPECT_EQ(breaches, (std::vector<Breach>{{Stage::focusRefresh, 23}, {Stage::overlayUpdate, 9}}));
    EXPECT_EQ(LatencyBudgetPolicy::logLine(breaches),
              "latency budget exceeded: focusRefresh 23ms>16ms, overlayUpdate 9ms>8ms");

    diagnostics.requestBuildMilliseconds = 9;
    EXPECT_EQ(LatencyBudgetPolicy::logLine(LatencyBudgetPolicy::breaches(diagnostics)),
              "latency budget exceeded: focusRefresh 23ms>16ms, requestBuild 9ms>8ms, overlayUpdate 9ms>8ms");
    EXPECT_EQ(fromRawValue<Stage>("requestBuild"), Stage::requestBuild);
    EXPECT_EQ(fromRawValue<Stage>("debounce"), std::nullopt);
}

// Each measured duration goes to its stage's field; one above the budget adds to that stage's
// count of breaches since start, whatever the other stages measure.
TEST(LatencyBudgetPolicy, DurationsOverTheBudgetAreCountedPerStage)
{
    using LatencyBudgetPolicy::Stage;
    struct Measurement {
        Stage stage;
        int64_t milliseconds;
        // The counts of focus refresh, request build and overlay update after it.
        std::array<int64_t, 3> counts;
    };
    const Measurement measurements[] = {
        {Stage::focusRefresh, 16, {0, 0, 0}},  {Stage::requestBuild, 8, {0, 0, 0}},
        {Stage::overlayUpdate, 8, {0, 0, 0}},  {Stage::focusRefresh, 17, {1, 0, 0}},
        {Stage::overlayUpdate, 31, {1, 0, 1}}, {Stage::focusRefresh, 250, {2, 0, 1}},
        {Stage::requestBuild, 9, {2, 1, 1}},   {Stage::focusRefresh, 3, {2, 1, 1}},
    };
    SuggestionPipelineDiagnostics diagnostics;
    for (const Measurement& m : measurements) {
        LatencyBudgetPolicy::recordDuration(diagnostics, m.stage, m.milliseconds);
        std::optional<int64_t> SuggestionPipelineDiagnostics::*const field =
            m.stage == Stage::focusRefresh   ? &SuggestionPipelineDiagnostics::focusRefreshMilliseconds
            : m.stage == Stage::requestBuild ? &SuggestionPipelineDiagnostics::requestBuildMilliseconds
                                             : &SuggestionPipelineDiagnostics::overlayUpdateMilliseconds;
        EXPECT_EQ(diagnostics.*field, m.milliseconds);
        EXPECT_EQ(LatencyBudgetPolicy::stageOf(field), m.stage);
        EXPECT_EQ((std::array{diagnostics.focusRefreshBudgetBreachCount, diagnostics.requestBuildBudgetBreachCount,
                              diagnostics.overlayUpdateBudgetBreachCount}),
                  m.counts)
            << toRawValue(m.stage) << " " << m.milliseconds;
    }
    EXPECT_EQ(LatencyBudgetPolicy::stageOf(&SuggestionPipelineDiagnostics::generationMilliseconds), std::nullopt);
}

TEST(PostKeystrokeFocusSettlePolicy, EvaluatesWhetherTheHostPublishedTheKeystroke)
{
    using Policy = PostKeystrokeFocusSettlePolicy;
    using Outcome = Policy::Outcome;
    const FocusedInputSnapshot armed = testing::fieldSnapshot("ab");
    const Policy::Baseline baseline = Policy::Baseline::of(armed);
    EXPECT_EQ(baseline, (Policy::Baseline{"ab", "field-1", 2}));

    FocusedInputSnapshot published = testing::fieldSnapshot("abc");
    FocusedInputSnapshot caretMoved = armed;
    caretMoved.selection.location = 1;
    FocusedInputSnapshot otherElement = armed;
    otherElement.elementIdentifier = "field-2";
    FocusedInputSnapshot resized = armed;
    resized.caretRect.x += 30;

    EXPECT_EQ(Policy::evaluate(baseline, published), Outcome::settled);
    EXPECT_EQ(Policy::evaluate(baseline, armed), Outcome::pending);
    EXPECT_EQ(Policy::evaluate(baseline, resized), Outcome::pending);
    EXPECT_EQ(Policy::evaluate(baseline, caretMoved), Outcome::settled);
    EXPECT_EQ(Policy::evaluate(baseline, otherElement), Outcome::settled);
    EXPECT_EQ(Policy::evaluate(baseline, std::nullopt), Outcome::inputLost);

    const Policy::Baseline noField = Policy::Baseline::of(std::nullopt);
    EXPECT_EQ(noField, Policy::Baseline{});
    EXPECT_EQ(Policy::evaluate(noField, armed), Outcome::settled);
    EXPECT_EQ(Policy::evaluate(noField, std::nullopt), Outcome::inputLost);

    EXPECT_EQ(Policy{}.timing, (Policy::Timing{0.012, 0.016, 0.06}));
}

TEST(PostExhaustionAcceptanceWindow, OpensForAShortWhileWithTheEndOfTheExpectedText)
{
    using PostExhaustionAcceptanceWindow::Arm;
    const std::string longText = std::string(70, 'a') + "\u00e9t\u00e9 fini";
    const Arm arm = Arm::opening(kStart, longText);
    EXPECT_EQ(arm.expiresAt, kStart + 0.8);
    EXPECT_EQ(arm.expectedPrecedingTextSuffix, std::string(56, 'a') + "\u00e9t\u00e9 fini") << "64 characters";
    EXPECT_TRUE(arm.isOpen(kStart + 0.8));
    EXPECT_FALSE(arm.isOpen(kStart + 0.81));
    EXPECT_EQ(Arm::opening(kStart, "short").expectedPrecedingTextSuffix, "short");
}

TEST(TestHarness, IsTheFoundationCheck)
{
    EXPECT_TRUE(isRunningTests({{"XCTestConfigurationFilePath", ""}}, {}));
    EXPECT_TRUE(isRunningTests({}, {"/usr/bin/xctest", "/build/QuilloraTests.xctest/Contents/MacOS/QuilloraTests"}));
    EXPECT_FALSE(isRunningTests({}, {"/usr/bin/quillora"}));
}

}  // namespace
}  // namespace quillora
