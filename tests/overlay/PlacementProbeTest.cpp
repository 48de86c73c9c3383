#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "overlay/OverlayPlacementCalibrator.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/CalibrationCrops.h"
#include "support/RecordingUserDefaults.h"
#include "support/ScriptedWindowScreenshotService.h"

namespace quillora {
namespace {

using Calibrator = OverlayPlacementCalibrator;
using platform::Color;
using platform::RGBABitmap;

RGBABitmap bitmap(int64_t width, int64_t height, std::vector<uint8_t> bytes)
{
    return RGBABitmap{width, height, std::move(bytes)};
}

struct ProbeTest : ::testing::Test {
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedTextMeasurer measurer;
    testing::RecordingUserDefaults defaults;
    testing::CalibrationScene scene;
    std::shared_ptr<Calibrator> calibrator = std::make_shared<Calibrator>(
        std::make_shared<testing::ScriptedWindowScreenshotService>(), [] { return true; }, PlacementCalibrationStore{},
        measurer, defaults);

    std::optional<PlacementProbeResult> probe(std::string_view text, const RGBABitmap& image, double fontSize = 14)
    {
        return calibrator->probePlacement(text, image, fontSize, scene.cropRect, scene.fieldFrame, scene.caretRect);
    }
};

TEST(PlacementProbeCandidatesTest, CandidateFontSizes)
{
    const auto halfSteps = [](double from, double to) {
        std::vector<double> sizes;
        for (double size = from; size <= to; size += 0.5) {
            sizes.push_back(size);
        }
        return sizes;
    };
    EXPECT_EQ(Calibrator::candidateFontSizes(14), halfSteps(10.5, 18.5));
    EXPECT_EQ(Calibrator::candidateFontSizes(14).size(), 17U);
    EXPECT_EQ(Calibrator::candidateFontSizes(5), std::vector<double>{5});
    std::vector<double> around13_3 = halfSteps(10.0, 17.5);
    around13_3.insert(around13_3.begin() + 7, 13.3);
    EXPECT_EQ(Calibrator::candidateFontSizes(13.3), around13_3);
    EXPECT_EQ(around13_3.size(), 17U);
    EXPECT_EQ(Calibrator::candidateFontSizes(16), halfSteps(12.0, 21.5));
    EXPECT_EQ(Calibrator::candidateFontSizes(16).size(), 20U);
    EXPECT_EQ(Calibrator::candidateFontSizes(40).back(), 40);
}

TEST(PlacementProbeCandidatesTest, LastLine)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"first\nsecond", "second"}, {"only", "only"}, {"ends\n", ""}, {"", ""}, {"a\n\n  b ", "  b "},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(Calibrator::lastLine(text), line) << text;
    }
}

TEST(PlacementProbeCandidatesTest, ResultReliability)
{
    struct Case {
        const char* name;
        double base, best, offset, mismatch;
        double factor, confidence;
        bool reliable;
    };
    const std::vector<Case> cases{
        {"match", 14, 16, 3, 0, 16.0 / 14, 1, true},
        {"mismatch 0.5", 14, 14, 0, 0.5, 1, 0.5, false},
        {"mismatch 0.4", 14, 14, 0, 0.4, 1, 0.6, true},
        {"base under 1", 0.5, 0.5, 0, 0, 0.5, 1, false},
        {"factor over 1.42", 10, 15, 0, 0, 1.5, 1, false},
        {"offset over 10", 14, 14, 11, 0, 1, 1, false},
        {"huge mismatch", 14, 14, 0, std::numeric_limits<double>::max(), 1, 0, false},
    };
    for (const Case& test : cases) {
        const PlacementProbeResult result =
            PlacementProbeResult::make(test.base, test.best, test.offset, test.mismatch);
        EXPECT_DOUBLE_EQ(result.sizeFactor, test.factor) << test.name;
        EXPECT_DOUBLE_EQ(result.confidence, test.confidence) << test.name;
        EXPECT_EQ(result.isReliable, test.reliable) << test.name;
    }
}

TEST(PlacementProbeCandidatesTest, RenderingMismatchOfHandComputedImages)
{
    // An opaque crop: only the rendering's coverage weighs, and its alpha difference does not
    // count. Weights 1, skipped (7/255 is under 0.03), 0.4 and 1.
    const RGBABitmap rendering = bitmap(2, 2, {0, 0, 0, 255, 0, 0, 0, 7, 0, 0, 0, 102, 255, 255, 255, 255});
    const RGBABitmap opaque = bitmap(2, 2, {255, 255, 255, 255, 0, 0, 0, 255, 100, 100, 100, 255, 0, 0, 0, 255});
    EXPECT_NEAR(Calibrator::renderingMismatch(rendering, opaque, false),
                std::sqrt((65025 + 0.4 * 10000 + 65025) / 2.4) / 255, 1e-12);
    EXPECT_NEAR(Calibrator::renderingMismatch(rendering, opaque, true), std::sqrt(0.4 * 24025 / 2.4) / 255, 1e-12);

    // A crop with transparency (alpha 0 and 249): the crop's alpha weighs where it covers at
    // least as much, and the alpha difference counts.
    const RGBABitmap drawn = bitmap(2, 2, {0, 0, 0, 255, 0, 0, 0, 0, 51, 51, 51, 51, 0, 0, 0, 8});
    const RGBABitmap translucent = bitmap(2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 249});
    const double weight3 = 249.0 / 255;
    const double total = 1 + 1 + 0.2 + weight3;
    EXPECT_NEAR(Calibrator::renderingMismatch(drawn, translucent, false),
                std::sqrt((0 + 2 * 65025 + 0.2 * (51 * 51 + 51 * 51) + weight3 * 241 * 241) / total) / 255, 1e-12);
    EXPECT_NEAR(Calibrator::renderingMismatch(drawn, translucent, true),
                std::sqrt((65025 + 65025 + 0.2 * (51 * 51 + 204 * 204) + weight3 * (241 * 241 + 65025)) / total) / 255,
                1e-12);

    // Nothing to compare.
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(Calibrator::renderingMismatch(RGBABitmap{}, opaque, false), largest);
    EXPECT_EQ(Calibrator::renderingMismatch(bitmap(2, 2, std::vector<uint8_t>(16, 0)), opaque, false), largest);
    // Images of other sizes are compared at the smaller size.
    EXPECT_EQ(
        Calibrator::renderingMismatch(bitmap(1, 1, {0, 0, 0, 255}), testing::filledBitmap(3, 3, Color::white()), false),
        1.0);
}

TEST(PlacementProbeCandidatesTest, GrayscalePixelsAreTheLuminanceOfThePremultipliedColour)
{
    const auto gray = Calibrator::grayscalePixels(bitmap(2, 1, {255, 0, 0, 255, 0, 0, 128, 128}));
    EXPECT_EQ(gray, (Calibrator::GrayscalePixels{{76, 15}, 2, 1}));
    EXPECT_EQ(Calibrator::grayscalePixels(RGBABitmap{}), std::nullopt);
    EXPECT_EQ(Calibrator::grayscalePixels(bitmap(2, 2, {0, 0, 0, 255})), std::nullopt);  // bytes missing
}

// Each crop is compared in one polarity, chosen by its field: were the smaller of both
// comparisons kept, the first rendering that falls wholly on the blank field (10.5 points, 6
// points high) would match perfectly in the opposite polarity and win.
TEST_F(ProbeTest, RecoversTheSizeAndOffsetOfTheFieldsText)
{
    struct Case {
        const char* name;
        Color text;
        Color background;
    };
    const std::vector<Case> cases{
        {"dark on white", Color::black(), Color::white()},
        {"dark on light", Color::black(), Color{0.95, 0.95, 0.9, 1}},
        {"light on dark", Color::white(), Color{0.1, 0.1, 0.15, 1}},
    };
    for (const Case& test : cases) {
        const CalibrationCrop crop =
            testing::renderedCrop(measurer, "Hello world", 16, 3, test.text, test.background, scene);
        EXPECT_EQ(probe("Dear Sam,\nHello world ", crop.image), PlacementProbeResult::make(14, 16, 3, 0)) << test.name;
        EXPECT_EQ(PlacementProbeResult::make(14, 16, 3, 0), (PlacementProbeResult{14, 16, 16.0 / 14, 3, 0, 1, true}))
            << test.name;
    }
}

TEST_F(ProbeTest, NoTextToRenderGivesNoResult)
{
    const RGBABitmap crop = testing::filledBitmap(200, 64, Color::white());
    for (const char* text : {"Hello\n", "Hello\n   ", "", " \t"}) {
        EXPECT_EQ(probe(text, crop), std::nullopt) << text;
    }
}

TEST_F(ProbeTest, TiesKeepTheEarlierCandidate)
{
    // Every rendering misses a blank field as much as any other: the smallest size and
    // offset win.
    for (const Color field : {Color::white(), Color::black()}) {
        const auto result = probe("Hello world", testing::filledBitmap(200, 64, field));
        EXPECT_EQ(result, PlacementProbeResult::make(14, 10.5, -6, 1));
    }
}

TEST_F(ProbeTest, AMidGrayCropIsNoReliableMatch)
{
    // Luminance 127.5: black ink differs by half the range, inverted or not.
    const auto result = probe("Hello world", testing::filledBitmap(200, 64, Color{22 / 255.0, 206 / 255.0, 0, 1}));
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->mismatch, 0.5, 1e-9);
    EXPECT_NEAR(result->confidence, 0.5, 1e-9);
    EXPECT_FALSE(result->isReliable);

    // Half a point draws no ink: the best stays the base font of 1 point with the largest
    // mismatch, and below a base size of 1 the factor is that best size itself.
    const auto tiny = probe("Hello world", testing::filledBitmap(200, 64, Color::black()), 0.5);
    EXPECT_EQ(tiny, PlacementProbeResult::make(0.5, 1, 0, std::numeric_limits<double>::max()));
    EXPECT_EQ(tiny->sizeFactor, 1);
    EXPECT_FALSE(tiny->isReliable);
}

TEST(RowBrightnessFallbackTest, OffsetBetweenTheDarkestRowsBesideAndAfterTheCaret)
{
    foundation::VirtualTimeExecutor executor;
    const SuggestionOverlayGeometry geometry{.caretRect = {150, 200, 2, 20}};
    // For a 100-pixel crop and a 2 × 20 caret: the left band is columns 0 ... 47, the rest
    // starts at column 50, and rows 0 ... 39 are searched.
    RGBABitmap lowContrast = testing::filledBitmap(100, 40, Color::white());
    for (int64_t column = 0; column < 100; column += 2) {
        for (const int64_t row : {12, 20}) {
            std::fill_n(lowContrast.pixel(column, row), 3, uint8_t{215});
        }
    }
    struct Case {
        const char* name;
        RGBABitmap crop;
        std::optional<double> offset;
    };
    const std::vector<Case> cases{
        {"text-like rows 12 and 20", testing::rowPatternBitmap(100, 40, 12, 47, 20, 50), -8.0},
        {"caret row below the text", testing::rowPatternBitmap(100, 40, 34, 47, 20, 50), 14.0},
        {"uniform", testing::filledBitmap(100, 40, Color::white()), std::nullopt},
        {"contrast under 0.12", lowContrast, std::nullopt},
        {"8 pixels wide", testing::rowPatternBitmap(8, 40, 12, 4, 20, 6), std::nullopt},
        {"11 pixels wide", testing::rowPatternBitmap(11, 40, 12, 2, 20, 4), -8.0},
        {"4 pixels high", testing::rowPatternBitmap(100, 4, 1, 47, 2, 50), std::nullopt},
        {"no pixels", RGBABitmap{}, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Calibrator::rowBrightnessOffset(test.crop, geometry), test.offset) << test.name;
    }
}

}  // namespace
}  // namespace quillora
