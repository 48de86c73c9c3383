#include "platform/BitmapScaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quillora::platform {
namespace {

// One row of opaque pixels whose red samples are `reds`.
RGBABitmap row(const std::vector<uint8_t>& reds)
{
    RGBABitmap bitmap = *RGBABitmap::make(static_cast<int64_t>(reds.size()), 1);
    for (size_t x = 0; x < reds.size(); ++x) {
        uint8_t* pixel = bitmap.pixel(static_cast<int64_t>(x), 0);
        pixel[0] = reds[x];
        pixel[3] = 255;
    }
    return bitmap;
}

std::vector<int> reds(const RGBABitmap& bitmap)
{
    std::vector<int> samples;
    for (int64_t y = 0; y < bitmap.height; ++y) {
        for (int64_t x = 0; x < bitmap.width; ++x) {
            samples.push_back(bitmap.pixel(x, y)[0]);
        }
    }
    return samples;
}

TEST(BitmapScalingTest, MediumAveragesTheCoveredAreaAndLowTakesTheNearestPixel)
{
    struct Case {
        std::vector<uint8_t> source;
        int64_t width;
        InterpolationQuality quality;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {{0, 100, 200, 40}, 2, InterpolationQuality::medium, {50, 120}},
        // Each new pixel covers one and a half old ones.
        {{0, 100, 200}, 2, InterpolationQuality::medium, {33, 167}},
        {{0, 100, 200, 40}, 2, InterpolationQuality::low, {100, 40}},
        {{10, 20}, 4, InterpolationQuality::medium, {10, 10, 20, 20}},
        {{10, 20}, 4, InterpolationQuality::low, {10, 10, 20, 20}},
        {{7, 8, 9}, 3, InterpolationQuality::medium, {7, 8, 9}},
    };
    for (const Case& test : cases) {
        const std::optional<RGBABitmap> scaled = scaledBitmap(row(test.source), test.width, 1, test.quality);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(reds(*scaled), test.expected);
    }

    // Both axes at once: a 2 by 2 checkerboard averages to one grey pixel.
    RGBABitmap board = *RGBABitmap::make(2, 2);
    board.pixel(0, 0)[0] = 200;
    board.pixel(1, 1)[0] = 200;
    EXPECT_EQ(reds(*scaledBitmap(board, 1, 1, InterpolationQuality::medium)), std::vector<int>{100});
}

TEST(BitmapScalingTest, PremultipliedSamplesStayWithinTheirAlpha)
{
    RGBABitmap bitmap = *RGBABitmap::make(2, 1);
    const uint8_t opaqueWhite[4] = {255, 255, 255, 255};
    std::copy_n(opaqueWhite, 4, bitmap.pixel(0, 0));  // the other pixel is transparent
    const RGBABitmap half = *scaledBitmap(bitmap, 1, 1, InterpolationQuality::medium);
    EXPECT_EQ(std::vector<uint8_t>(half.bytes.begin(), half.bytes.end()), (std::vector<uint8_t>{128, 128, 128, 128}));
}

TEST(BitmapScalingTest, NoImageForAnEmptyTargetOrMalformedSource)
{
    const RGBABitmap source = row({1, 2, 3});
    EXPECT_FALSE(scaledBitmap(source, 0, 1, InterpolationQuality::medium));
    EXPECT_FALSE(scaledBitmap(source, 1, -1, InterpolationQuality::low));
    RGBABitmap truncated = source;
    truncated.bytes.pop_back();
    EXPECT_FALSE(scaledBitmap(truncated, 1, 1, InterpolationQuality::medium));
    EXPECT_FALSE(scaledBitmap(RGBABitmap{}, 1, 1, InterpolationQuality::low));
}

}  // namespace
}  // namespace quillora::platform
