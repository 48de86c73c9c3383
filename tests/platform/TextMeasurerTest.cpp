#include "platform/TextMeasurer.h"

#include "platform/linux/QtTextMeasurer.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/linux/QtApplicationForTests.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(QtTextMeasurerWithoutApplicationTest, SaysThatItNeedsAQtApplication)
{
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "an earlier test of this run created the Qt application";
    }
    QtTextMeasurer measurer;
    EXPECT_THROW(measurer.width("Hello", Font::system(15)), std::logic_error);
    EXPECT_THROW(measurer.metrics(Font::system(15)), std::logic_error);
    EXPECT_THROW(measurer.font("DejaVu Sans", 13), std::logic_error);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "measuring must not create the application";
}

class QtTextMeasurerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtGuiApplication(); }

    QtTextMeasurer measurer;
};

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
