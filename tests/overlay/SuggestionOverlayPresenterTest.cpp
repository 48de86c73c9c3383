#include "overlay/SuggestionOverlayPresenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "overlay/OverlayController.h"
#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/CoordinatorServiceFakes.h"
#include "support/FocusedFieldFixtures.h"
#include "support/ScriptedWindowScreenshotService.h"

namespace quillora {
namespace {

SuggestionOverlayGeometry geometryAt(double x, CaretGeometryQuality quality = CaretGeometryQuality::exact,
                                     double frameWidth = 400)
{
    return SuggestionOverlayGeometry{
        .caretRect = {x, 200, 2, 18},
        .inputFrameRect = foundation::Rect{90, 190, frameWidth, 40},
        .caretQuality = quality,
        .showsAcceptanceHint = true,
        .focusChangeSequence = 7,
    };
}

TEST(SuggestionOverlayPresenterTest, MessageSaysWhatChangedSinceTheShownState)
{
    const auto shown = OverlayState::visible("quick reply", geometryAt(100));
    struct Case {
        const char* name;
        std::string text;
        SuggestionOverlayGeometry geometry;
        OverlayState current;
        std::optional<std::string> message;
        bool draws;
    };
    SuggestionOverlayGeometry newSequence = geometryAt(100);
    newSequence.focusChangeSequence = 8;
    const std::vector<Case> cases{
        {"nothing shown", "quick reply", geometryAt(100), OverlayState::hidden("Overlay idle."),
         "Displayed ghost text near the caret.", true},
        {"another text", "quick", geometryAt(100), shown, "Displayed ghost text near the caret.", true},
        {"caret moved half a point", "quick reply", geometryAt(100.5), shown, std::nullopt, false},
        {"new focus sequence only", "quick reply", newSequence, shown, std::nullopt, false},
        {"half a point and another quality", "quick reply", geometryAt(100.5, CaretGeometryQuality::estimated), shown,
         "Updated ghost text styling for the latest caret quality.", true},
        {"frame grew by 3 points", "quick reply", geometryAt(100, CaretGeometryQuality::exact, 403), shown,
         "Updated ghost text layout for the latest input bounds.", true},
        {"caret moved 10 points", "quick reply", geometryAt(110), shown,
         "Moved ghost text to the latest caret position.", true},
        {"blank text", " \n ", geometryAt(100), shown, "Overlay hidden because the suggestion text was empty.", false},
    };
    for (const Case& test : cases) {
        auto overlay = std::make_shared<testing::FakeOverlayController>();
        const SuggestionOverlayPresenter presenter{.overlayController = overlay};
        EXPECT_EQ(presenter.present(test.text, test.geometry, testing::fieldContext("Hello"), test.current),
                  test.message)
            << test.name;
        EXPECT_EQ(overlay->shows.size(), test.draws ? 1U : 0U) << test.name;
        if (test.draws) {
            EXPECT_EQ(overlay->shows[0].text, test.text) << test.name;
            EXPECT_EQ(overlay->shows[0].placement.caretRect, test.geometry.caretRect) << test.name;
        }
    }
}

// A calibrator with Screen Recording granted and an empty store.
struct PresenterWithCalibratorTest : ::testing::Test {
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedTextMeasurer measurer;
    platform::InMemoryUserDefaults defaults;
    std::shared_ptr<OverlayPlacementCalibrator> calibrator = std::make_shared<OverlayPlacementCalibrator>(
        std::make_shared<testing::ScriptedWindowScreenshotService>(), [] { return true; }, PlacementCalibrationStore{},
        measurer, defaults);
};

TEST_F(PresenterWithCalibratorTest, CalibratorIsAskedAfterEveryDrawAndOnlyThen)
{
    auto overlay = std::make_shared<testing::FakeOverlayController>();
    const SuggestionOverlayPresenter presenter{.overlayController = overlay, .calibrator = calibrator};
    const FocusedInputContext context = testing::fieldContext("Hello");
    // Each call comes with a focus-change sequence of its own; the calibrator marks the
    // sequences it was asked about.
    const auto at = [](double x, uint64_t sequence) {
        SuggestionOverlayGeometry geometry = geometryAt(x);
        geometry.focusChangeSequence = sequence;
        return geometry;
    };
    const OverlayState shown = OverlayState::visible("quick reply", geometryAt(100));
    presenter.present("quick reply", at(100, 1), context, OverlayState::hidden("Overlay idle."));
    presenter.present("quick reply", at(100.5, 2), context, shown);
    presenter.present("quick reply", at(110, 3), context, shown);
    presenter.present(" ", at(100, 4), context, shown);
    EXPECT_EQ(calibrator->measuredFocusSequences, (std::set<uint64_t>{1, 3}));
}

TEST(SuggestionOverlayPresenterTest, NewTextIsReportedAsDisplayedEvenWhenTheOverlayRefusesIt)
{
    platform::ScriptedTextMeasurer measurer;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryClickThroughPanels panels{measurer};
    platform::ScriptedScreens screens;
    auto overlay = std::make_shared<OverlayController>(std::make_shared<SuggestionSettingsModel>(defaults), panels,
                                                       screens, measurer);
    const SuggestionOverlayPresenter presenter{.overlayController = overlay};
    // Two paragraphs do not fit the 40-point field.
    EXPECT_EQ(presenter.present("Thanks\nSee you", geometryAt(100), testing::fieldContext("Hello"), overlay->state()),
              "Displayed ghost text near the caret.");
    EXPECT_EQ(overlay->state(),
              OverlayState::hidden("Overlay hidden: suggestion does not fit a single-line field without wrapping."));
}

TEST(SuggestionOverlayPresenterTest, EmptinessIsTestedBeforeThePolicy)
{
    auto overlay = std::make_shared<testing::FakeOverlayController>();
    const SuggestionOverlayPresenter presenter{.overlayController = overlay};
    FocusedInputContext excel = testing::fieldContext("Hello");
    excel.bundleIdentifier = "com.microsoft.Excel";
    const OverlayState idle = OverlayState::hidden("Overlay idle.");
    EXPECT_EQ(presenter.present(" ", geometryAt(100), excel, idle),
              "Overlay hidden because the suggestion text was empty.");
    EXPECT_EQ(presenter.present("text", geometryAt(100), excel, idle),
              "Overlay hidden because compatibility policy disables inline display.");
    EXPECT_EQ(overlay->hideReasons.size(), 2U);
    EXPECT_TRUE(overlay->shows.empty());
}

TEST(SuggestionOverlayPresenterTest, PlacementTakesTheModeOffsetAndFactorOfThePolicy)
{
    struct Case {
        std::string bundleIdentifier;
        SuggestionOverlayMode mode;
        VerticalAlignmentOffset offset;
        double factor;
    };
    const std::vector<Case> cases{
        {"com.apple.Notes", SuggestionOverlayMode::inline_, VerticalAlignmentOffset::none(), 1.0},
        {"com.apple.Safari", SuggestionOverlayMode::inline_, VerticalAlignmentOffset::constant(1.0), 0.98},
        {"com.apple.MobileSMS", SuggestionOverlayMode::inline_, VerticalAlignmentOffset::constant(-7.0), 1.0},
        {"com.apple.Terminal", SuggestionOverlayMode::textMirror, VerticalAlignmentOffset::none(), 1.0},
    };
    for (const Case& test : cases) {
        FocusedInputContext context = testing::fieldContext("Hello");
        context.bundleIdentifier = test.bundleIdentifier;
        const OverlayPlacementResolver resolver;
        SuggestionOverlayGeometry geometry = geometryAt(100);
        geometry.isRightToLeft = true;
        const std::optional<SuggestionOverlayPlacement> placement = resolver.resolvePlacement(geometry, context);
        ASSERT_TRUE(placement) << test.bundleIdentifier;
        EXPECT_EQ(placement->mode, test.mode) << test.bundleIdentifier;
        EXPECT_EQ(placement->verticalAlignmentOffset, test.offset) << test.bundleIdentifier;
        EXPECT_EQ(placement->fontSizeAdjustmentFactor, test.factor) << test.bundleIdentifier;
        EXPECT_TRUE(placement->isRightToLeft) << test.bundleIdentifier;
        EXPECT_EQ(placement->inputFrameRect, geometry.inputFrameRect) << test.bundleIdentifier;
        EXPECT_FALSE(placement->usesMonospacedGhostFont) << test.bundleIdentifier;
    }
}

TEST_F(PresenterWithCalibratorTest, CalibrationProvidersReadTheCalibratorsStoreAtEachCall)
{
    const auto offset = SuggestionOverlayPresenter::calibrationOffsetProvider(calibrator);
    const auto factor = SuggestionOverlayPresenter::calibrationSizeFactorProvider(calibrator);
    FocusedInputContext page = testing::fieldContext("Hello");
    page.webContext = FocusedWebContext{.domain = "example.com"};
    EXPECT_EQ(offset(page), std::nullopt);

    calibrator->store.samples["com.apple.Notes"] = {2, 2, 1.1, 1.1, 2, true};
    calibrator->store.samples["com.apple.Notes|example.com"] = {-3, -3, 0.9, 0.9, 1, false};
    EXPECT_EQ(offset(page), 2.0);
    EXPECT_EQ(factor(page), 1.1);
    calibrator->store.samples["com.apple.Notes|example.com"].isApplied = true;
    EXPECT_EQ(offset(page), -3.0);
    EXPECT_EQ(factor(page), 0.9);
    EXPECT_EQ(offset(testing::fieldContext("Hello")), 2.0);

    calibrator.reset();
    EXPECT_EQ(offset(page), std::nullopt);
}

}  // namespace
}  // namespace quillora
