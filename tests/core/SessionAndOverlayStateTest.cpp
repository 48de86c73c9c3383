#include "core/ActiveSuggestionSession.h"
#include "core/OverlayState.h"
#include "core/SuggestionDebugState.h"
#include "core/SuggestionPipelineDiagnostics.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillora {
namespace {

const std::string kThumb = "\U0001F44D\U0001F3FD";  // one character: thumbs up with a skin tone

ActiveSuggestionSession session(std::string preceding, std::string fullText, int64_t consumed = 0)
{
    ActiveSuggestionSession result;
    result.baseContext.precedingText = std::move(preceding);
    result.fullText = std::move(fullText);
    result.consumedCharacterCount = consumed;
    return result;
}

TEST(ActiveSuggestionSession, AdvancesWithinTheSuggestion)
{
    const auto start = session("Hi ", "there friend", 2);
    EXPECT_EQ(start.remainingText(), "ere friend");
    EXPECT_EQ(start.advanced(-3).consumedCharacterCount, 2);
    EXPECT_EQ(start.advanced(3).consumedCharacterCount, 5);
    const auto pastEnd = start.advanced(100);
    EXPECT_EQ(pastEnd.consumedCharacterCount, 12);
    EXPECT_EQ(pastEnd.remainingText(), "");
    EXPECT_EQ(start.withConsumedCharacterCount(-4).consumedCharacterCount, 0);
    EXPECT_EQ(start.withConsumedCharacterCount(40).consumedCharacterCount, 12);

    // A negative stored count reads as nothing consumed.
    EXPECT_EQ(session("", "abc", -2).remainingText(), "abc");
}

TEST(ActiveSuggestionSession, CountsUserPerceivedCharacters)
{
    const auto emoji = session("ok ", kThumb + " yes");
    EXPECT_EQ(emoji.withConsumedCharacterCount(100).consumedCharacterCount, 5);
    EXPECT_EQ(emoji.advanced(1).remainingText(), " yes");
    EXPECT_EQ(emoji.advanced(1).expectedPrecedingText(""), "ok " + kThumb);
}

TEST(ActiveSuggestionSession, IsExhaustedWhenOnlyWhitespaceRemains)
{
    EXPECT_TRUE(session("", "word ", 4).isExhausted());
    EXPECT_FALSE(session("", "word ", 3).isExhausted());
    EXPECT_TRUE(session("", " \n\t").isExhausted());
    EXPECT_TRUE(session("", "").isExhausted());
}

TEST(ActiveSuggestionSession, ExpectedPrecedingTextReplacesTheCorrectedWord)
{
    auto corrected = session("I like teh", "the", 3);
    corrected.prefixReplacementCharacterCount = 3;
    EXPECT_EQ(corrected.expectedPrecedingText(""), "I like the");
    EXPECT_EQ(corrected.expectedPrecedingText(" "), "I like the ");

    auto partial = session("See you ", "tomorrow", 3);
    EXPECT_EQ(partial.expectedPrecedingText("o"), "See you tomo");

    // Counts beyond the text remove all of it; counts below 1 remove nothing.
    partial.prefixReplacementCharacterCount = 50;
    EXPECT_EQ(partial.expectedPrecedingText(""), "tom");
    partial.prefixReplacementCharacterCount = -1;
    EXPECT_EQ(partial.expectedPrecedingText(""), "See you tom");

    // Advancing clamps the replacement count to the base text.
    partial.prefixReplacementCharacterCount = 50;
    EXPECT_EQ(partial.advanced(1).prefixReplacementCharacterCount, 8);
    partial.prefixReplacementCharacterCount = -1;
    EXPECT_EQ(partial.withConsumedCharacterCount(1).prefixReplacementCharacterCount, 0);
}

TEST(OverlayState, DebugDescription)
{
    SuggestionOverlayGeometry geometry;
    geometry.caretRect = {.x = 640.7, .y = 355.2, .width = 2, .height = 18};
    geometry.caretQuality = CaretGeometryQuality::exact;
    EXPECT_EQ(OverlayState::visible("twelve chars", geometry).debugDescription(),
              "Showing 12 characters near (640, 355) using exact caret geometry.");

    geometry.caretRect = {.x = -10.9, .y = 0.5, .width = 2, .height = 18};
    geometry.caretQuality = CaretGeometryQuality::estimated;
    EXPECT_EQ(OverlayState::visible(kThumb, geometry).debugDescription(),
              "Showing 1 characters near (-10, 0) using estimated caret geometry.");

    geometry.caretRect = {.x = std::numeric_limits<double>::quiet_NaN(),
                          .y = std::numeric_limits<double>::infinity(),
                          .width = 2,
                          .height = 18};
    EXPECT_EQ(OverlayState::visible("a", geometry).debugDescription(),
              "Showing 1 characters near (nan, inf) using estimated caret geometry.");
    geometry.caretRect = {.x = 1e300, .y = -1e300, .width = 0, .height = 0};
    EXPECT_EQ(OverlayState::visible("a", geometry).debugDescription(),
              "Showing 1 characters near (9223372036854775807, -9223372036854775808) using estimated caret geometry.");

    const auto hidden = OverlayState::hidden("Overlay hidden because the field lost focus.");
    EXPECT_EQ(hidden.debugDescription(), "Overlay hidden because the field lost focus.");
    EXPECT_FALSE(hidden.isVisible());
}

TEST(OverlayState, EqualityComparesCaseAndPayload)
{
    SuggestionOverlayGeometry geometry;
    EXPECT_EQ(OverlayState::hidden("a"), OverlayState::hidden("a"));
    EXPECT_NE(OverlayState::hidden("a"), OverlayState::hidden("b"));
    EXPECT_NE(OverlayState::hidden("a"), OverlayState::visible("a", geometry));
    SuggestionOverlayGeometry hinted = geometry;
    hinted.showsAcceptanceHint = true;
    EXPECT_NE(OverlayState::visible("a", geometry), OverlayState::visible("a", hinted));

    EXPECT_EQ(SuggestionDebugState::ready("hi", 0.2), SuggestionDebugState::ready("hi", 0.2));
    EXPECT_NE(SuggestionDebugState::ready("hi", 0.2), SuggestionDebugState::ready("hi", 0.3));
    EXPECT_NE(SuggestionDebugState::disabled("off"), SuggestionDebugState::failed("off"));
    EXPECT_EQ(SuggestionDebugState(), SuggestionDebugState::idle());
}

TEST(SuggestionPipelineDiagnostics, SummaryLine)
{
    SuggestionPipelineDiagnostics diagnostics;
    EXPECT_FALSE(diagnostics.summaryLine());

    diagnostics.staleResultDropCount = 1;
    diagnostics.hybridRefinementDropCount = 1;
    EXPECT_FALSE(diagnostics.summaryLine()) << "counts alone give no line";

    diagnostics.debounceMilliseconds = 55;
    diagnostics.generationMilliseconds = 212;
    diagnostics.recordAcceptanceGateStage("tab-accepted-chunk", foundation::WallTime::fromTimeIntervalSince1970(5));
    EXPECT_EQ(diagnostics.summaryLine(),
              "debounce 55ms \u00B7 gen 212ms \u00B7 accept tab-accepted-chunk \u00B7 dropped 2");

    SuggestionPipelineDiagnostics every;
    every.debounceMilliseconds = 15;
    every.focusRefreshMilliseconds = 3;
    every.requestBuildMilliseconds = 4;
    every.generationMilliseconds = 120;
    every.hybridRefinementMilliseconds = 640;
    every.overlayUpdateMilliseconds = 0;
    EXPECT_EQ(every.summaryLine(),
              "debounce 15ms \u00B7 AX 3ms \u00B7 prompt 4ms \u00B7 gen 120ms \u00B7 cloud 640ms \u00B7 overlay 0ms");
}

TEST(SuggestionPipelineDiagnostics, KeepsTheLastEightGateStages)
{
    SuggestionPipelineDiagnostics diagnostics;
    for (int i = 1; i <= 9; ++i) {
        diagnostics.recordAcceptanceGateStage("stage-" + std::to_string(i),
                                              foundation::WallTime::fromTimeIntervalSince1970(i));
    }
    ASSERT_EQ(diagnostics.acceptanceGateStages.size(), 8u);
    EXPECT_EQ(diagnostics.acceptanceGateStages.front(), "stage-2");
    EXPECT_EQ(diagnostics.acceptanceGateStages.back(), "stage-9");
    EXPECT_EQ(diagnostics.lastUpdatedAt, foundation::WallTime::fromTimeIntervalSince1970(9));
}

}  // namespace
}  // namespace quillora
