// Wrapping measured with Qt's fonts, as the application measures.

#include "prompting/WrappedTextMeasure.h"

#include "platform/linux/QtTextMeasurer.h"
#include "support/linux/QtApplicationForTests.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using platform::Font;

TEST(WrappedTextMeasureQtTest, MeasuresWithTheRealFonts)
{
    testing::ensureQtGuiApplication();
    platform::QtTextMeasurer measurer;
    const platform::TextMeasurer::Install install(measurer);
    const Font font = Font::system(13);
    const WrappedTextMeasure oneLine = measuredTextWidth("Hello", font, 1000, 1.0, 0.0);
    EXPECT_EQ(oneLine.extraLineCount, 0);
    EXPECT_NEAR(oneLine.lastLineWidth, platform::TextMeasurer::shared().width("Hello", font), 0.001);
    EXPECT_GT(oneLine.lastLineWidth, 0.0);

    const WrappedTextMeasure wrapped = measuredTextWidth("Hello Hello", font, oneLine.lastLineWidth * 1.5, 1.0, 0.0);
    EXPECT_EQ(wrapped.extraLineCount, 1);
    EXPECT_NEAR(wrapped.lastLineWidth, oneLine.lastLineWidth, 0.001);
}

}  // namespace
}  // namespace quillora
