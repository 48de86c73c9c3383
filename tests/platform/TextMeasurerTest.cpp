#include "platform/TextMeasurer.h"

#include "platform/linux/QtTextMeasurer.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/linux/QtApplicationForTests.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace quillora::platform {
namespace {

TEST(ScriptedTextMeasurerTest, MeasuresCharactersTimesTheFontsAdvance)
{
    ScriptedTextMeasurer measurer;
    EXPECT_DOUBLE_EQ(measurer.width("hello", Font::system(10)), 25.0);
    EXPECT_DOUBLE_EQ(measurer.width("he\u0301llo \U0001F44D\U0001F3FD", Font::system(10)), 35.0);
    EXPECT_DOUBLE_EQ(measurer.width("abc", Font::monospacedSystem(10)), 18.0);
    EXPECT_DOUBLE_EQ(measurer.width("", Font::system(10)), 0.0);

    measurer.setCharacterAdvance(Font::system(15), 7.2);
    EXPECT_DOUBLE_EQ(measurer.width("abcd", Font::system(15)), 28.8);
    EXPECT_DOUBLE_EQ(measurer.width("abcd", Font::system(16)), 32.0);  // other sizes keep the default
}

TEST(ScriptedTextMeasurerTest, EachWeightAndDesignHasAWidthOfItsOwn)
{
    using Weight = Font::Weight;
    using Design = Font::Design;
    ScriptedTextMeasurer measurer;
    std::set<double> widths;
    for (const Design design : {Design::defaultDesign, Design::monospaced, Design::rounded}) {
        for (const Weight weight : {Weight::regular, Weight::medium, Weight::semibold, Weight::bold}) {
            widths.insert(measurer.width("abcd", Font::system(10, weight, design)));
        }
    }
    EXPECT_EQ(widths.size(), 12U);
    // The older kinds keep their widths.
    EXPECT_EQ(Font::monospacedSystem(10), Font::system(10, Weight::regular, Design::monospaced));
    EXPECT_DOUBLE_EQ(measurer.width("abcd", Font::system(10)), 20.0);
    EXPECT_DOUBLE_EQ(measurer.width("abcd", Font::monospacedSystem(10)), 24.0);
    EXPECT_DOUBLE_EQ(measurer.width("abcd", Font::system(10, Weight::semibold, Design::rounded)), 22.8);
}

TEST(ScriptedTextMeasurerTest, MetricsAndNamedFontsAreScripted)
{
    ScriptedTextMeasurer measurer;
    EXPECT_EQ(measurer.metrics(Font::system(10)), (FontMetrics{8.0, -2.0, 0.0, 12.0}));
    measurer.setMetrics(Font::system(15), {14.0, -4.0, 0.5, 18.4});
    EXPECT_EQ(measurer.metrics(Font::system(15)), (FontMetrics{14.0, -4.0, 0.5, 18.4}));

    EXPECT_EQ(measurer.font("Menlo", 13), std::nullopt);
    measurer.addFont("Menlo");
    EXPECT_EQ(measurer.font("Menlo", 13), Font::named("Menlo", 13));

    TextMeasurer::Install install(measurer);
    EXPECT_EQ(&TextMeasurer::shared(), &measurer);
}

TEST(RGBABitmapTest, MakesTransparentBitmapsOfASensibleSize)
{
    EXPECT_EQ(RGBABitmap::make(3, 2), (RGBABitmap{3, 2, std::vector<uint8_t>(24, 0)}));
    EXPECT_EQ(RGBABitmap::make(0, 2), std::nullopt);
    EXPECT_EQ(RGBABitmap::make(3, -1), std::nullopt);
    EXPECT_EQ(RGBABitmap::make(int64_t{1} << 20, int64_t{1} << 20), std::nullopt);
    EXPECT_EQ(RGBABitmap::make(1, 1)->bytesPerRow(), 4);
}

// The pixels of a bitmap whose alpha is not 0, as (column, row).
std::set<std::pair<int64_t, int64_t>> inkedPixels(const RGBABitmap& bitmap)
{
    std::set<std::pair<int64_t, int64_t>> inked;
    for (int64_t y = 0; y < bitmap.height; ++y) {
        for (int64_t x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel(x, y)[3] != 0) {
                inked.insert({x, y});
            }
        }
    }
    return inked;
}

TEST(ScriptedTextMeasurerTest, DrawsEachVisibleCharacterAsABox)
{
    ScriptedTextMeasurer measurer;
    // Size 10: advance 5, ascender 8. From (2, 1), "a" covers x 3.25 ... 5.75 and y 1 ... 9,
    // "b" x 8.25 ... 10.75, the blank nothing, "c" x 18.25 ... 20.75.
    RGBABitmap bitmap = *RGBABitmap::make(30, 12);
    measurer.draw("ab c", Font::system(10), Color::black(), {2, 1}, bitmap);
    std::set<std::pair<int64_t, int64_t>> expected;
    for (const int64_t first : {3, 8, 18}) {
        for (int64_t x = first; x < first + 3; ++x) {
            for (int64_t y = 1; y < 9; ++y) {
                expected.insert({x, y});
            }
        }
    }
    EXPECT_EQ(inkedPixels(bitmap), expected);
    EXPECT_EQ(std::vector<uint8_t>(bitmap.pixel(3, 1), bitmap.pixel(3, 1) + 4), (std::vector<uint8_t>{0, 0, 0, 255}));

    // Half-transparent red over opaque white, premultiplied and clipped at the bitmap's edge.
    RGBABitmap white{4, 4, std::vector<uint8_t>(64, 255)};
    measurer.draw("a", Font::system(8), Color{1, 0, 0, 0.5}, {0, 0}, white);
    for (int64_t y = 0; y < 4; ++y) {
        for (int64_t x = 0; x < 4; ++x) {
            const std::vector<uint8_t> expectedPixel = x == 1 || x == 2 ? std::vector<uint8_t>{255, 128, 128, 255}
                                                                        : std::vector<uint8_t>(4, 255);
            EXPECT_EQ(std::vector<uint8_t>(white.pixel(x, y), white.pixel(x, y) + 4), expectedPixel) << x << "," << y;
        }
    }
}

TEST(QtTextMeasurerWithoutApplicationTest, SaysThatItNeedsAQtApplication)
{
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "an earlier test of this run created the Qt application";
    }
    QtTextMeasurer measurer;
    EXPECT_THROW(measurer.width("Hello", Font::system(15)), std::logic_error);
    EXPECT_THROW(measurer.metrics(Font::system(15)), std::logic_error);
    EXPECT_THROW(measurer.font("DejaVu Sans", 13), std::logic_error);
    RGBABitmap bitmap = *RGBABitmap::make(8, 8);
    EXPECT_THROW(measurer.draw("a", Font::system(8), Color::black(), {0, 0}, bitmap), std::logic_error);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "measuring must not create the application";
}

class QtTextMeasurerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtGuiApplication(); }

    QtTextMeasurer measurer;
};

TEST_F(QtTextMeasurerTest, DrawsPremultipliedTextBelowItsOrigin)
{
    const Font font = Font::system(20);
    const FontMetrics metrics = measurer.metrics(font);
    RGBABitmap black = *RGBABitmap::make(160, 60);
    RGBABitmap lower = black;
    RGBABitmap white = black;
    measurer.draw("Hello", font, Color::black(), {4, 4}, black);
    measurer.draw("Hello", font, Color::black(), {4, 9}, lower);
    measurer.draw("Hello", font, Color::white(), {4, 4}, white);

    const auto inked = inkedPixels(black);
    ASSERT_FALSE(inked.empty());
    int64_t top = 60;
    int64_t bottom = 0;
    for (const auto& [x, y] : inked) {
        EXPECT_GE(x, 3);
        EXPECT_LT(x, 4 + measurer.width("Hello", font) + 2);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The ink lies on the line, under the origin, and moves down with it.
    EXPECT_GE(top, 3);
    EXPECT_LE(bottom, 4 + metrics.ascender - metrics.descender + 1);
    std::set<std::pair<int64_t, int64_t>> shifted;
    for (const auto& [x, y] : inked) {
        shifted.insert({x, y + 5});
    }
    EXPECT_EQ(inkedPixels(lower), shifted);
    // Premultiplied: black ink has no colour, white ink as much colour as coverage.
    for (const auto& [x, y] : inked) {
        EXPECT_EQ(black.pixel(x, y)[0], 0);
        EXPECT_EQ(white.pixel(x, y)[0], white.pixel(x, y)[3]);
    }
}

TEST_F(QtTextMeasurerTest, MeasuresWithTheSystemFonts)
{
    const Font system = Font::system(15);
    const double short_ = measurer.width("Hello", system);
    const double longer = measurer.width("Hello, world", system);
    EXPECT_GT(short_, 0.0);
    EXPECT_GT(longer, short_);
    EXPECT_EQ(measurer.width("", system), 0.0);
    EXPECT_NEAR(measurer.width("Hello", Font::system(30)), 2 * short_, 0.1 * short_);

    const Font monospaced = Font::monospacedSystem(15);
    EXPECT_NEAR(measurer.width("iii", monospaced), measurer.width("WWW", monospaced), 0.01);
    EXPECT_LT(measurer.width("iii", system), measurer.width("WWW", system));

    const FontMetrics metrics = measurer.metrics(system);
    EXPECT_GT(metrics.ascender, 0.0);
    EXPECT_LT(metrics.descender, 0.0);
    EXPECT_GE(metrics.leading, 0.0);
    // A 15-point font is about 15 logical pixels high, whatever the screen's resolution.
    EXPECT_GT(metrics.ascender - metrics.descender, 12.0);
    EXPECT_LT(metrics.ascender - metrics.descender, 25.0);
    EXPECT_GE(metrics.boundingRectHeight, 0.9 * (metrics.ascender - metrics.descender));
}

TEST_F(QtTextMeasurerTest, HeavierWeightsAreWiderAndRoundedFallsBackToTheGeneralFont)
{
    const std::string text = "Hello, world";
    const double regular = measurer.width(text, Font::system(15));
    const double bold = measurer.width(text, Font::system(15, Font::Weight::bold));
    EXPECT_GE(bold, regular);
    EXPECT_GE(measurer.width(text, Font::system(15, Font::Weight::semibold)), regular);
    EXPECT_DOUBLE_EQ(measurer.width(text, Font::system(15, Font::Weight::regular, Font::Design::rounded)), regular);
    const Font monospaced = Font::system(15, Font::Weight::bold, Font::Design::monospaced);
    EXPECT_NEAR(measurer.width("iii", monospaced), measurer.width("WWW", monospaced), 0.01);
}

TEST_F(QtTextMeasurerTest, NamedFontsMustBeInstalled)
{
    EXPECT_EQ(measurer.font("No Such Font Family 1234", 13), std::nullopt);
    EXPECT_EQ(measurer.font("", 13), std::nullopt);
    if (const std::optional<Font> dejaVu = measurer.font("DejaVu Sans", 13)) {
        EXPECT_EQ(*dejaVu, Font::named("DejaVu Sans", 13));
        EXPECT_GT(measurer.width("Hello", *dejaVu), 0.0);
    }
}

}  // namespace
}  // namespace quillora::platform
