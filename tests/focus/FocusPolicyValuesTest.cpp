#include "focus/FocusCapabilityFlickerGate.h"
#include "focus/FocusCapabilityResolution.h"
#include "focus/FocusPollBackoff.h"
#include "focus/FocusedInputPollingSignature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using RoundedRect = FocusedInputPollingSignature::RoundedRect;

FocusedInputSnapshot fieldContext(std::string elementIdentifier, std::optional<Rect> frame,
                                  std::optional<std::string> subrole = std::nullopt)
{
    FocusedInputSnapshot context;
    context.bundleIdentifier = "com.apple.TextEdit";
    context.processIdentifier = 501;
    context.elementIdentifier = std::move(elementIdentifier);
    context.role = "AXTextArea";
    context.subrole = std::move(subrole);
    context.inputFrameRect = frame;
    return context;
}

TEST(FocusPolicyValuesTest, FramesRoundHalfAwayFromZero)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::tuple<Rect, std::optional<RoundedRect>>> cases = {
        {{100.4, 200.5, 300.49, 20.5}, RoundedRect{100, 201, 300, 21}},
        {{-0.5, 0, 0, 0}, RoundedRect{-1, 0, 0, 0}},
        {{-1.5, -2.4, 2.5, 0.5}, RoundedRect{-2, -2, 3, 1}},
        {{std::nan(""), 0, 10, 10}, std::nullopt},
        {{0, infinity, 10, 10}, std::nullopt},
        {{9.3e18, 0, 10, 10}, std::nullopt},  // past the largest 64-bit integer
        {{-9.3e18, 0, 10, 10}, std::nullopt},
    };
    for (const auto& [frame, rounded] : cases) {
        EXPECT_EQ(FocusedInputPollingSignature::rounded(frame), rounded) << frame.x << ", " << frame.y;
    }
}

TEST(FocusPolicyValuesTest, SignaturesAnchorAFieldByItsFrameElseByItsElement)
{
    using Signature = FocusedInputPollingSignature;
    const std::vector<std::tuple<std::string_view, FocusedInputSnapshot, FocusedInputSnapshot, bool>> cases = {
        {"one rounded frame, two elements", fieldContext("a", Rect{10.2, 20, 300, 24}),
         fieldContext("b", Rect{10.4, 20, 300, 24}), true},
        {"a frame moved past rounding", fieldContext("a", Rect{10, 20, 300, 24}),
         fieldContext("a", Rect{11, 20, 300, 24}), false},
        {"no frames, two elements", fieldContext("a", std::nullopt), fieldContext("b", std::nullopt), false},
        {"no frames, one element", fieldContext("a", std::nullopt), fieldContext("a", std::nullopt), true},
        {"a subrole on one side", fieldContext("a", Rect{10, 20, 300, 24}, "AXSearchField"),
         fieldContext("a", Rect{10, 20, 300, 24}), false},
        {"an unroundable frame is anchored by the element", fieldContext("a", Rect{std::nan(""), 0, 1, 1}),
         fieldContext("a", std::nullopt), true},
    };
    for (const auto& [label, a, b, equal] : cases) {
        EXPECT_EQ(Signature::of(a) == Signature::of(b), equal) << label;
    }
    const Signature frameless = Signature::of(fieldContext("a", std::nullopt));
    EXPECT_EQ(frameless.fieldAnchor.fallbackElementIdentifier, "a");
    EXPECT_EQ(frameless.fieldAnchor.roundedInputFrame, std::nullopt);
    const Signature framed = Signature::of(fieldContext("a", Rect{1, 2, 3, 4}));
    EXPECT_EQ(framed.fieldAnchor.fallbackElementIdentifier, std::nullopt);
}

TEST(FocusPolicyValuesTest, BackoffSteps)
{
    // idle count: battery, mains
    const std::vector<std::tuple<int64_t, int64_t, int64_t>> cases = {
        {0, 1, 1},  {2, 1, 1},  {3, 3, 1},  {4, 3, 1},   {5, 3, 3},   {6, 3, 3},    {7, 6, 3},
        {11, 6, 3}, {12, 6, 6}, {15, 6, 6}, {16, 10, 6}, {29, 10, 6}, {30, 10, 10}, {60, 10, 10},
    };
    for (const auto& [count, battery, mains] : cases) {
        EXPECT_EQ(FocusPollBackoff::intervalMultiplier(true, count), battery) << count;
        EXPECT_EQ(FocusPollBackoff::intervalMultiplier(false, count), mains) << count;
    }
}

TEST(FocusPolicyValuesTest, FlickerGateHoldsOneLossInTheSameApplication)
{
    const std::optional<std::string> a = "com.apple.TextEdit";
    const std::optional<std::string> b = "com.apple.Notes";
    // has a field, application, held
    const std::vector<std::tuple<bool, std::optional<std::string>, bool>> reads = {
        {true, a, false},  {false, a, true}, {false, a, false},  // the second loss in a row passes
        {false, a, false}, {true, a, false}, {false, b, false},  // another application passes
        {true, a, false},  {false, a, true}, {true, a, false},
        {false, a, true},  {true, a, false}, {false, std::nullopt, false},
    };
    FocusCapabilityFlickerGate gate{.requiredConsecutiveDropoutReads = 2};
    int index = 0;
    for (const auto& [hasField, application, held] : reads) {
        EXPECT_EQ(gate.observe(hasField, application), held) << "read " << index++;
    }
}

FocusCapabilityCandidate candidate(std::string identifier, bool text, bool selection, bool caret, bool editable,
                                   int64_t hint = 0)
{
    return {.elementIdentifier = std::move(identifier),
            .role = "AXTextArea",
            .editableHintScore = hint,
            .hasStrongEditabilitySignal = editable,
            .hasTextValue = text,
            .hasSelectionRange = selection,
            .hasCaretBounds = caret};
}

TEST(FocusPolicyValuesTest, CandidatesAreScoredByWhatTheyHave)
{
    using Requirement = FocusCapabilityRequirement;
    FocusCapabilityCandidate readOnly = candidate("r", true, true, true, true, 7);
    readOnly.isKnownReadOnlyRole = true;
    const auto evaluated = FocusCapabilityCandidateEvaluation::evaluate(readOnly);
    EXPECT_EQ(evaluated.missingCapabilities, std::vector{Requirement::editableTarget});
    EXPECT_EQ(evaluated.score, 307);
    const auto empty = FocusCapabilityCandidateEvaluation::evaluate(candidate("e", false, false, false, false));
    EXPECT_EQ(empty.missingCapabilities, (std::vector{Requirement::textValue, Requirement::selectionRange,
                                                      Requirement::caretBounds, Requirement::editableTarget}));
    EXPECT_EQ(empty.score, 0);

    const auto resolve = [](const std::vector<FocusCapabilityCandidate>& candidates) {
        const FocusCapabilityResolution resolution = FocusCapabilityResolution::resolve(candidates);
        return std::pair(resolution.selectedEvaluation ? resolution.selectedEvaluation->candidate.elementIdentifier
                                                       : std::string("none"),
                         resolution.inspectedCandidateCount);
    };
    // Scores 250, 310, 310, none complete: the first of the best, after all three.
    EXPECT_EQ(resolve({candidate("a", true, true, false, false, 50), candidate("b", true, true, true, false, 10),
                       candidate("c", true, true, true, false, 10)}),
              std::pair(std::string("b"), int64_t{3}));
    // The first complete one ends the search, even after a higher score.
    EXPECT_EQ(resolve({candidate("a", true, true, true, false, 500), candidate("b", true, true, true, true),
                       candidate("c", true, true, true, true, 90)}),
              std::pair(std::string("b"), int64_t{2}));
    EXPECT_EQ(resolve({}), std::pair(std::string("none"), int64_t{0}));
}

}  // namespace
}  // namespace quillora
