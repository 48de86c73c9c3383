#include "overlay/OverlayPlacementCalibrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/CalibrationCrops.h"
#include "support/FocusedFieldFixtures.h"
#include "support/RecordingUserDefaults.h"
#include "support/ScriptedWindowScreenshotService.h"

namespace quillora {
namespace {

using Sample = PlacementCalibrationStore::Sample;
using Store = PlacementCalibrationStore;
using foundation::Rect;
using testing::ScriptedWindowScreenshotService;

struct CalibratorTest : ::testing::Test {
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedTextMeasurer measurer;
    testing::RecordingUserDefaults defaults;
    std::shared_ptr<ScriptedWindowScreenshotService> screenshots = std::make_shared<ScriptedWindowScreenshotService>();
    bool screenRecording = true;
    int screenRecordingChecks = 0;
    testing::CalibrationScene scene;
    std::shared_ptr<OverlayPlacementCalibrator> calibrator = makeCalibrator();
    const double start = executor.uptime();

    std::shared_ptr<OverlayPlacementCalibrator> makeCalibrator(Store store = {})
    {
        return std::make_shared<OverlayPlacementCalibrator>(
            screenshots,
            [this] {
                ++screenRecordingChecks;
                return screenRecording;
            },
            std::move(store), measurer, defaults);
    }

    SuggestionOverlayGeometry geometry(uint64_t sequence = 7) const
    {
        return SuggestionOverlayGeometry{
            .caretRect = scene.caretRect,
            .inputFrameRect = scene.fieldFrame,
            .showsAcceptanceHint = true,
            .focusChangeSequence = sequence,
            .axFontPointSize = 14,
        };
    }

    FocusedInputContext field(std::string precedingText = "Hello world", uint64_t sequence = 7) const
    {
        FocusedInputContext context = testing::fieldContext(std::move(precedingText));
        context.caretRect = scene.caretRect;
        context.inputFrameRect = scene.fieldFrame;
        context.focusChangeSequence = sequence;
        return context;
    }

    static SuggestionOverlayPlacement placement(SuggestionOverlayMode mode = SuggestionOverlayMode::inline_)
    {
        return {.mode = mode};
    }

    void show(const SuggestionOverlayGeometry& shown, const FocusedInputContext& context)
    {
        calibrator->calibratePlacementIfNeeded(shown, placement(), context);
    }

    // The crop of "Hello world" drawn at 16 points, 3 points low, dark on light.
    CalibrationCrop helloCrop()
    {
        return testing::renderedCrop(measurer, "Hello world", 16, 3, platform::Color::black(), platform::Color::white(),
                                     scene);
    }

    // A crop whose darkest text-like rows are `leftRow` beside the caret and `rightRow` after it.
    CalibrationCrop rowCrop(int64_t leftRow, int64_t rightRow) const
    {
        return {testing::rowPatternBitmap(100, 40, leftRow, 47, rightRow, 50), scene.cropRect};
    }
};

TEST_F(CalibratorTest, StartsOnlyWhenEveryCheckPassesInOrder)
{
    struct Case {
        const char* name;
        std::function<void(SuggestionOverlayGeometry&, SuggestionOverlayPlacement&, FocusedInputContext&,
                           CalibratorTest&)>
            change;
        int screenRecordingChecks;
    };
    const std::vector<Case> cases{
        {"text mirror placement",
         [](auto&, auto& placement, auto&, auto&) { placement.mode = SuggestionOverlayMode::textMirror; }, 0},
        {"no accept hint", [](auto& geometry, auto&, auto&, auto&) { geometry.showsAcceptanceHint = false; }, 0},
        {"secure field", [](auto&, auto&, auto& context, auto&) { context.isSecure = true; }, 0},
        {"no Screen Recording", [](auto&, auto&, auto&, auto& test) { test.screenRecording = false; }, 1},
        {"sequence measured before",
         [](auto&, auto&, auto&, auto& test) { test.calibrator->measuredFocusSequences.insert(7); }, 1},
        {"policy hides the overlay",
         [](auto&, auto&, auto& context, auto&) { context.bundleIdentifier = "com.microsoft.Excel"; }, 1},
        {"policy mirrors the text",
         [](auto&, auto&, auto& context, auto&) { context.bundleIdentifier = "com.tinyspeck.slackmacgap"; }, 1},
        {"terminal", [](auto&, auto&, auto& context, auto&) { context.bundleIdentifier = "com.apple.Terminal"; }, 1},
    };
    for (const Case& test : cases) {
        calibrator = makeCalibrator();
        screenRecording = true;
        screenRecordingChecks = 0;
        SuggestionOverlayGeometry shown = geometry();
        SuggestionOverlayPlacement drawn = placement();
        FocusedInputContext context = field();
        test.change(shown, drawn, context, *this);
        const std::set<uint64_t> marked = calibrator->measuredFocusSequences;
        calibrator->calibratePlacementIfNeeded(shown, drawn, context);
        executor.advance(1);
        EXPECT_EQ(screenRecordingChecks, test.screenRecordingChecks) << test.name;
        EXPECT_EQ(calibrator->measuredFocusSequences, marked) << test.name;
        EXPECT_FALSE(calibrator->inFlight) << test.name;
    }
    EXPECT_TRUE(screenshots->requests().empty());
}

TEST_F(CalibratorTest, MarksTheSequenceAndAsksForTheCropAfter180Milliseconds)
{
    show(geometry(), field());
    EXPECT_EQ(calibrator->measuredFocusSequences, (std::set<uint64_t>{7}));
    executor.advance(0.179);
    EXPECT_TRUE(screenshots->requests().empty());
    executor.advance(0.001);
    ASSERT_EQ(screenshots->requests().size(), 1U);
    EXPECT_NEAR(screenshots->requests()[0].uptime - start, 0.18, 1e-9);
    EXPECT_EQ(screenshots->requests()[0].context, field());
}

TEST_F(CalibratorTest, GrantingScreenRecordingLetsTheSameSequenceCalibrate)
{
    screenRecording = false;
    show(geometry(), field());
    executor.advance(1);
    EXPECT_TRUE(calibrator->measuredFocusSequences.empty());

    screenRecording = true;
    show(geometry(), field());
    executor.advance(1);
    EXPECT_EQ(screenshots->requests().size(), 1U);
}

TEST_F(CalibratorTest, ASequenceIsCalibratedOnceEvenAfterAFailedAttempt)
{
    screenshots->script(ScriptedWindowScreenshotService::error(WindowScreenshotError::captureFailed("Boom.")));
    show(geometry(), field());
    executor.advance(1);
    show(geometry(), field("Hello world, again"));
    executor.advance(1);
    EXPECT_EQ(screenshots->requests().size(), 1U);
    EXPECT_TRUE(calibrator->inFlight->isFinished());
}

TEST_F(CalibratorTest, AShowInAnotherFieldCancelsTheFirstBeforeItsCapture)
{
    show(geometry(7), field());
    const foundation::Task<void> first = *calibrator->inFlight;
    executor.advance(0.1);
    FocusedInputContext other = field("Other", 8);
    other.elementIdentifier = "field-2";
    show(geometry(8), other);
    executor.advance(1);
    EXPECT_TRUE(first.isFinished());
    ASSERT_EQ(screenshots->requests().size(), 1U);
    EXPECT_EQ(screenshots->requests()[0].context.elementIdentifier, "field-2");
    EXPECT_NEAR(screenshots->requests()[0].uptime - start, 0.28, 1e-9);
}

TEST_F(CalibratorTest, CaptureErrorsEndTheCalibrationSilently)
{
    const std::vector<WindowScreenshotError> errors{
        WindowScreenshotError::screenRecordingPermissionMissing(),
        WindowScreenshotError::noVisibleWindowForProcess(4242),
        WindowScreenshotError::captureFailed("Calibration crop was empty."),
        WindowScreenshotError::captureFailed("The window server refused."),
    };
    uint64_t sequence = 1;
    for (const WindowScreenshotError& error : errors) {
        screenshots->script(ScriptedWindowScreenshotService::error(error));
        show(geometry(sequence), field("Hello world", sequence));
        ++sequence;
        executor.advance(1);
        EXPECT_TRUE(calibrator->inFlight->isFinished()) << error.message();
    }
    EXPECT_EQ(screenshots->requests().size(), errors.size());
    EXPECT_TRUE(calibrator->store.samples.empty());
    EXPECT_TRUE(defaults.writes().empty());
}

TEST_F(CalibratorTest, AReleasedCalibratorEndsItsTask)
{
    // Released while the task sleeps: no crop is asked for.
    show(geometry(), field());
    const foundation::Task<void> sleeping = *calibrator->inFlight;
    calibrator.reset();
    executor.advance(1);
    EXPECT_TRUE(sleeping.isFinished());
    EXPECT_TRUE(screenshots->requests().empty());

    // Released while the crop is captured: nothing is recorded.
    calibrator = makeCalibrator();
    screenshots->script(ScriptedWindowScreenshotService::held(helloCrop()));
    show(geometry(), field());
    const foundation::Task<void> capturing = *calibrator->inFlight;
    executor.advance(0.2);
    ASSERT_EQ(screenshots->requests().size(), 1U);
    calibrator.reset();
    screenshots->release();
    executor.advance(0.1);
    EXPECT_TRUE(capturing.isFinished());
    EXPECT_TRUE(defaults.writes().empty());
}

TEST_F(CalibratorTest, BaseFontSize)
{
    struct Case {
        const char* name;
        std::optional<double> geometrySize;
        std::optional<double> contextSize;
        double caretHeight;
        CaretGeometryQuality quality;
        double expected;
    };
    const auto exact = CaretGeometryQuality::exact;
    const std::vector<Case> cases{
        {"the geometry's", 18.0, 13.0, 10, exact, 18},
        {"the context's", std::nullopt, 13.0, 10, exact, 13},
        {"the geometry's 0 gives the caret's", 0.0, 13.0, 10, exact, 14},
        {"small caret", std::nullopt, std::nullopt, 10, exact, 14},
        {"30-point caret", std::nullopt, 0.0, 30, exact, 23.4},
        {"35-point caret", std::nullopt, std::nullopt, 35, CaretGeometryQuality::derived, 24},
        {"35-point estimated caret", std::nullopt, std::nullopt, 35, CaretGeometryQuality::estimated, 16},
    };
    for (const Case& test : cases) {
        SuggestionOverlayGeometry shown = geometry();
        shown.axFontPointSize = test.geometrySize;
        shown.caretRect.height = test.caretHeight;
        shown.caretQuality = test.quality;
        FocusedInputContext context = field();
        context.axFontPointSize = test.contextSize;
        EXPECT_DOUBLE_EQ(OverlayPlacementCalibrator::baseFontSize(shown, context), test.expected) << test.name;
    }
}

TEST_F(CalibratorTest, AReliableProbeIsRecordedUnderTheFieldKeyAndSaved)
{
    struct Case {
        const char* name;
        std::optional<std::string> domain;
        std::string key;
    };
    const std::vector<Case> cases{
        {"application", std::nullopt, "com.apple.Notes"},
        {"web page", "docs.example.com", "com.apple.Notes|docs.example.com"},
    };
    uint64_t sequence = 1;
    for (const Case& test : cases) {
        calibrator = makeCalibrator();
        defaults.clearWrites();
        FocusedInputContext context = field("Hello world", sequence);
        if (test.domain) {
            context.webContext = FocusedWebContext{.domain = *test.domain};
        }
        for (int attempt = 0; attempt < 2; ++attempt, ++sequence) {
            context.focusChangeSequence = sequence;
            screenshots->script(ScriptedWindowScreenshotService::crop(helloCrop()));
            show(geometry(sequence), context);
            executor.advance(1);
            // Saved after every record: empty after the first, the smoothed values after the second.
            EXPECT_EQ(defaults.writes().size(), 2U * (attempt + 1)) << test.name;
        }
        ASSERT_EQ(calibrator->store.samples.size(), 1U) << test.name;
        const Sample& sample = calibrator->store.samples.at(test.key);
        EXPECT_EQ(sample, (Sample{3, 3, 16.0 / 14, 16.0 / 14, 2, true})) << test.name;
        EXPECT_EQ(defaults.dictionaryValue(Store::offsetsKey), (platform::UserDefaultsDictionary{{test.key, 3.0}}))
            << test.name;
        EXPECT_EQ(defaults.dictionaryValue(Store::sizeFactorsKey),
                  (platform::UserDefaultsDictionary{{test.key, 16.0 / 14}}))
            << test.name;
    }
}

TEST_F(CalibratorTest, TheTextIsProbedFromTheFieldFrameOfTheContextElseTheGeometryElseTheCrop)
{
    const Rect contextFrame{110, 190, 300, 40};
    const Rect geometryFrame{130, 190, 300, 40};
    struct Case {
        const char* name;
        std::optional<Rect> contextFrame;
        std::optional<Rect> geometryFrame;
        Rect used;
    };
    const std::vector<Case> cases{
        {"the context's", contextFrame, geometryFrame, contextFrame},
        {"the geometry's", std::nullopt, geometryFrame, geometryFrame},
        {"the crop's", std::nullopt, std::nullopt, scene.cropRect},
    };
    uint64_t sequence = 1;
    for (const Case& test : cases) {
        calibrator = makeCalibrator();
        testing::CalibrationScene drawn = scene;
        drawn.fieldFrame = test.used;
        screenshots->script(ScriptedWindowScreenshotService::crop(testing::renderedCrop(
            measurer, "Hello world", 16, 3, platform::Color::black(), platform::Color::white(), drawn)));
        SuggestionOverlayGeometry shown = geometry(sequence);
        shown.inputFrameRect = test.geometryFrame;
        FocusedInputContext context = field("Hello world", sequence++);
        context.inputFrameRect = test.contextFrame;
        show(shown, context);
        executor.advance(1);
        EXPECT_EQ(calibrator->store.samples.at("com.apple.Notes"), (Sample{3, 3, 16.0 / 14, 16.0 / 14, 1, false}))
            << test.name;
    }
}

TEST_F(CalibratorTest, WithoutAReliableProbeTheRowBrightnessDecides)
{
    CalibrationCrop translucent = rowCrop(12, 20);
    // One pixel that is not opaque makes every rendering a poor match.
    std::fill_n(translucent.image.pixel(99, 39), 4, uint8_t{200});
    struct Case {
        const char* name;
        std::string precedingText;
        CalibrationCrop crop;
        Store store;
        std::optional<Sample> expected;
    };
    const std::vector<Case> cases{
        {"preceding text ends with a line feed", "Hello\n", rowCrop(12, 20), {}, Sample{-8, -8, 1, 1, 1, false}},
        {"last line only spaces", "Hello\n   ", rowCrop(12, 20), {}, Sample{-8, -8, 1, 1, 1, false}},
        {"unreliable probe", "Hello world", translucent, {}, Sample{-8, -8, 1, 1, 1, false}},
        {"offset 14 kept at 10 with the last size factor", "Hello\n", rowCrop(34, 20),
         Store{{{"com.apple.Notes", Sample{9, 9, 1.2, 1.3, 2, true}}}}, Sample{9.45, 10, 1.245, 1.3, 3, true}},
        {"uniform crop",
         "Hello\n",
         {testing::filledBitmap(100, 40, platform::Color::white()), scene.cropRect},
         {},
         std::nullopt},
    };
    uint64_t sequence = 1;
    for (const Case& test : cases) {
        calibrator = makeCalibrator(test.store);
        defaults.clearWrites();
        screenshots->script(ScriptedWindowScreenshotService::crop(test.crop));
        SuggestionOverlayGeometry shown = geometry(sequence);
        shown.caretRect = {150, 200, 2, 20};
        show(shown, field(test.precedingText, sequence++));
        executor.advance(1);
        if (test.expected) {
            const Sample& sample = calibrator->store.samples.at("com.apple.Notes");
            EXPECT_DOUBLE_EQ(sample.smoothedOffset, test.expected->smoothedOffset) << test.name;
            EXPECT_DOUBLE_EQ(sample.smoothedSizeFactor, test.expected->smoothedSizeFactor) << test.name;
            EXPECT_EQ((std::tuple{sample.lastOffset, sample.lastSizeFactor, sample.consistentCount, sample.isApplied}),
                      (std::tuple{test.expected->lastOffset, test.expected->lastSizeFactor,
                                  test.expected->consistentCount, test.expected->isApplied}))
                << test.name;
            EXPECT_EQ(defaults.writes().size(), 2U) << test.name;
        } else {
            EXPECT_TRUE(calibrator->store.samples.empty()) << test.name;
            EXPECT_TRUE(defaults.writes().empty()) << test.name;
        }
    }
}

}  // namespace
}  // namespace quillora
