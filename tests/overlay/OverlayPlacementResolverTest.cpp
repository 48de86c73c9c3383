#include "overlay/OverlayPlacementResolver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "overlay/OverlayGeometryHoldPolicy.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using Offset = VerticalAlignmentOffset;
using Status = CompatibilityCenterEntry::Status;
using foundation::Rect;

SuggestionOverlayGeometry placementGeometry(CaretGeometryQuality quality = CaretGeometryQuality::exact,
                                            std::optional<Rect> frame = Rect{90, 190, 400, 60}, double caretHeight = 14)
{
    return SuggestionOverlayGeometry{
        .caretRect = {100, 200, 2, caretHeight},
        .inputFrameRect = frame,
        .caretQuality = quality,
        .isRightToLeft = true,
        .showsAcceptanceHint = true,
        .focusChangeSequence = 7,
    };
}

// A resolver whose providers answer fixed values and count their calls, with a catalogue
// lookup that does the same.
struct CountingResolver {
    std::optional<double> offset;
    std::optional<double> sizeFactor;
    std::optional<Status> status;
    int offsetCalls = 0;
    int sizeFactorCalls = 0;
    int catalogueCalls = 0;

    std::optional<SuggestionOverlayPlacement> resolve(const SuggestionOverlayGeometry& placementGeometry,
                                                      const CompletionCompatibilityPolicy& policy,
                                                      bool withProviders = true)
    {
        OverlayPlacementResolver resolver;
        if (withProviders) {
            resolver.calibrationOffsetProvider = [this](const FocusedInputContext&) {
                ++offsetCalls;
                return offset;
            };
            resolver.calibrationSizeFactorProvider = [this](const FocusedInputContext&) {
                ++sizeFactorCalls;
                return sizeFactor;
            };
        }
        return resolver.resolvePlacement(placementGeometry, testing::fieldContext("Hello"), policy,
                                         [this](std::string_view) {
                                             ++catalogueCalls;
                                             return status;
                                         });
    }
};

CompletionCompatibilityPolicy policyWith(Offset offset, double factor = 1.0, bool monospaced = false)
{
    CompletionCompatibilityPolicy policy;
    policy.verticalAlignmentOffset = offset;
    policy.fontSizeAdjustmentFactor = factor;
    policy.prefersMonospacedGhostFont = monospaced;
    return policy;
}

TEST(OverlayPlacementResolverTest, HiddenPolicyGivesNoPlacementAndAsksNothing)
{
    CountingResolver counting{.offset = 3.0, .sizeFactor = 1.2, .status = Status::fallbackOverlay};
    CompletionCompatibilityPolicy hidden;
    hidden.overlayBehavior = CompletionCompatibilityPolicy::OverlayBehavior::hidden;
    EXPECT_EQ(counting.resolve(placementGeometry(CaretGeometryQuality::estimated), hidden), std::nullopt);
    EXPECT_EQ(counting.offsetCalls + counting.sizeFactorCalls + counting.catalogueCalls, 0);

    // The field's own policy: a spreadsheet hides the overlay.
    int calls = 0;
    const OverlayPlacementResolver resolver{
        .calibrationOffsetProvider = [&calls](const FocusedInputContext&) { return ++calls, std::optional(1.0); },
        .calibrationSizeFactorProvider = [&calls](const FocusedInputContext&) { return ++calls, std::optional(1.1); },
    };
    FocusedInputContext excel = testing::fieldContext("Hello");
    excel.bundleIdentifier = "com.microsoft.Excel";
    EXPECT_EQ(resolver.resolvePlacement(placementGeometry(), excel), std::nullopt);
    EXPECT_EQ(calls, 0);
}

TEST(OverlayPlacementResolverTest, OffsetFromPolicyCatalogueAndCalibration)
{
    struct Case {
        const char* name;
        Offset policy;
        CaretGeometryQuality quality;
        std::optional<Status> status;
        std::optional<double> calibrated;
        Offset expected;
        int catalogueCalls;
    };
    const auto exact = CaretGeometryQuality::exact;
    const auto estimated = CaretGeometryQuality::estimated;
    const std::vector<Case> cases{
        {"calibrated 0 keeps a constant", Offset::constant(1), exact, std::nullopt, 0.0, Offset::constant(1), 0},
        {"calibrated 0 keeps none", Offset::none(), exact, std::nullopt, 0.0, Offset::none(), 0},
        {"no calibration", Offset::lineHeightScale(0.5), exact, std::nullopt, std::nullopt,
         Offset::lineHeightScale(0.5), 0},
        {"none + 3", Offset::none(), exact, std::nullopt, 3.0, Offset::constant(3), 0},
        {"constant + 2", Offset::constant(1), exact, std::nullopt, 2.0, Offset::constant(3), 0},
        {"scale - 2", Offset::lineHeightScale(0.5), exact, std::nullopt, -2.0, Offset::lineHeightPlusConstant(0.5, -2),
         0},
        {"scale and constant + 1", Offset::lineHeightPlusConstant(1, 2), exact, std::nullopt, 1.0,
         Offset::lineHeightPlusConstant(1, 3), 0},
        {"estimated caret of a fallback-overlay app", Offset::none(), estimated, Status::fallbackOverlay, 2.0,
         Offset::lineHeightPlusConstant(1.0, 2), 1},
        {"derived caret of a fallback-overlay app", Offset::none(), CaretGeometryQuality::derived,
         Status::fallbackOverlay, 2.0, Offset::constant(2), 0},
        {"fallback-overlay app with its own offset", Offset::constant(1), estimated, Status::fallbackOverlay,
         std::nullopt, Offset::constant(1), 1},
        {"estimated caret of an inline app", Offset::none(), estimated, Status::worksInline, std::nullopt,
         Offset::none(), 1},
        {"estimated caret of an unknown app", Offset::none(), estimated, std::nullopt, std::nullopt, Offset::none(), 1},
    };
    for (const Case& test : cases) {
        CountingResolver counting{.offset = test.calibrated, .status = test.status};
        const auto placement = counting.resolve(placementGeometry(test.quality), policyWith(test.policy));
        ASSERT_TRUE(placement) << test.name;
        EXPECT_EQ(placement->verticalAlignmentOffset, test.expected) << test.name;
        EXPECT_EQ(counting.catalogueCalls, test.catalogueCalls) << test.name;
        EXPECT_EQ(counting.offsetCalls, 1) << test.name;
        EXPECT_EQ(counting.sizeFactorCalls, 1) << test.name;
    }

    // The field's own catalogue entry: Outlook's caret is estimated and its text drawn a
    // line lower.
    FocusedInputContext outlook = testing::fieldContext("Hello");
    outlook.bundleIdentifier = "com.microsoft.Outlook";
    EXPECT_EQ(OverlayPlacementResolver{}
                  .resolvePlacement(placementGeometry(CaretGeometryQuality::estimated), outlook)
                  ->verticalAlignmentOffset,
              Offset::lineHeightScale(1.0));
}

TEST(OverlayPlacementResolverTest, CalibratedSizeFactorScalesThePolicysFactor)
{
    struct Case {
        std::optional<double> calibrated;
        double policy;
        double expected;
    };
    const std::vector<Case> cases{
        {1.0005, 1.0, 1.0},       {0.0, 1.0, 1.0},  {-1.0, 1.0, 1.0},
        {std::nullopt, 0.9, 0.9}, {1.2, 0.9, 1.08}, {0.998, 1.0, 0.998},
    };
    for (const Case& test : cases) {
        CountingResolver counting{.sizeFactor = test.calibrated};
        EXPECT_DOUBLE_EQ(
            counting.resolve(placementGeometry(), policyWith(Offset::none(), test.policy))->fontSizeAdjustmentFactor,
            test.expected)
            << test.calibrated.value_or(-99);
    }
    CountingResolver withoutProviders;
    const auto placement = withoutProviders.resolve(placementGeometry(), policyWith(Offset::constant(1), 0.9), false);
    EXPECT_EQ(placement->fontSizeAdjustmentFactor, 0.9);
    EXPECT_EQ(placement->verticalAlignmentOffset, Offset::constant(1));
}

TEST(OverlayPlacementResolverTest, MonospacedGhostFontOnlyInTallFields)
{
    struct Case {
        const char* name;
        bool prefers;
        std::optional<Rect> frame;
        double caretHeight;
        bool expected;
    };
    const std::vector<Case> cases{
        {"60 high, 14-point caret", true, Rect{90, 190, 400, 60}, 14, true},
        {"50 high, 14-point caret", true, Rect{90, 190, 400, 50}, 14, false},
        {"80 high, tall caret", true, Rect{90, 190, 400, 80}, 30, true},
        {"no frame", true, std::nullopt, 14, false},
        {"zero-height frame", true, Rect{90, 190, 400, 0}, 0, false},
        {"policy without it", false, Rect{90, 190, 400, 80}, 14, false},
    };
    for (const Case& test : cases) {
        CountingResolver counting;
        const auto placement =
            counting.resolve(placementGeometry(CaretGeometryQuality::exact, test.frame, test.caretHeight),
                             policyWith(Offset::none(), 1.0, test.prefers));
        EXPECT_EQ(placement->usesMonospacedGhostFont, test.expected) << test.name;
    }
}

TEST(OverlayPlacementResolverTest, PlacementCopiesTheGeometryAndTheMode)
{
    CompletionCompatibilityPolicy mirror = policyWith(Offset::none());
    mirror.overlayBehavior = CompletionCompatibilityPolicy::OverlayBehavior::textMirror;
    const SuggestionOverlayGeometry shown = placementGeometry();
    EXPECT_EQ(CountingResolver{}.resolve(shown, mirror), (SuggestionOverlayPlacement{
                                                             .caretRect = shown.caretRect,
                                                             .inputFrameRect = shown.inputFrameRect,
                                                             .mode = SuggestionOverlayMode::textMirror,
                                                             .isRightToLeft = true,
                                                         }));
}

TEST(VerticalAlignmentOffsetTest, AmountAtALineHeight)
{
    EXPECT_EQ(Offset::constant(3).amount(20), 3.0);
    EXPECT_EQ(Offset::lineHeightScale(0.5).amount(20), 10.0);
    EXPECT_EQ(Offset::lineHeightPlusConstant(1.0, -2).amount(20), 18.0);
    EXPECT_EQ(Offset::none().amount(20), std::nullopt);
}

TEST(OverlayGeometryHoldPolicyTest, SameTextInTheSameFieldKeepsTheFirstGeometry)
{
    using Hold = OverlayGeometryHoldPolicy;
    const Rect frame{100, 500, 400, 30};
    const Hold::Context previous{7, frame, "hello"};
    SuggestionOverlayGeometry oldGeometry = placementGeometry(CaretGeometryQuality::exact, frame);
    const SuggestionOverlayPlacement oldPlacement{.caretRect = oldGeometry.caretRect, .inputFrameRect = frame};

    struct Case {
        const char* name;
        std::optional<Hold::Context> previous;
        std::string text;
        uint64_t sequence;
        std::optional<Rect> frame;
        bool holds;
    };
    const std::vector<Case> cases{
        {"frame moved 1.5", previous, "hello", 7, Rect{101.5, 500, 400, 30}, true},
        {"frame moved 2.0", previous, "hello", 7, Rect{100, 498, 402, 30}, true},
        {"frame moved 2.5", previous, "hello", 7, Rect{102.5, 500, 400, 30}, false},
        {"frame 2.5 taller", previous, "hello", 7, Rect{100, 500, 400, 32.5}, false},
        {"another text", previous, "hello there", 7, frame, false},
        {"another sequence", previous, "hello", 8, frame, false},
        {"frame now absent", previous, "hello", 7, std::nullopt, false},
        {"frame now present", Hold::Context{7, std::nullopt, "hello"}, "hello", 7, frame, false},
        {"both absent", Hold::Context{7, std::nullopt, "hello"}, "hello", 7, std::nullopt, true},
        {"nothing held", std::nullopt, "hello", 7, frame, false},
    };
    for (const Case& test : cases) {
        SuggestionOverlayGeometry newGeometry = placementGeometry(CaretGeometryQuality::exact, test.frame);
        newGeometry.caretRect = {180, 210, 2, 16};
        newGeometry.focusChangeSequence = test.sequence;
        const SuggestionOverlayPlacement newPlacement{.caretRect = newGeometry.caretRect,
                                                      .inputFrameRect = test.frame,
                                                      .verticalAlignmentOffset = Offset::constant(2)};
        const Hold::Decision decision =
            Hold::decide(test.previous, oldGeometry, oldPlacement, test.text, newGeometry, newPlacement);
        if (test.holds) {
            EXPECT_EQ(decision, (Hold::Decision{true, *test.previous, oldGeometry, oldPlacement})) << test.name;
        } else {
            EXPECT_EQ(decision, (Hold::Decision{false, Hold::Context{test.sequence, test.frame, test.text}, newGeometry,
                                                newPlacement}))
                << test.name;
        }
    }

    // Nothing stored to hold: the new geometry is drawn even for a matching context.
    EXPECT_FALSE(Hold::decide(previous, std::nullopt, oldPlacement, "hello", oldGeometry, oldPlacement).holdsPrevious);
    EXPECT_FALSE(Hold::decide(previous, oldGeometry, std::nullopt, "hello", oldGeometry, oldPlacement).holdsPrevious);
}

}  // namespace
}  // namespace quillora
