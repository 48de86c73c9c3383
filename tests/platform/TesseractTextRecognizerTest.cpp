#include "platform/linux/TesseractTextRecognizer.h"

#include "foundation/Text.h"
#include "support/MissingComponent.h"
#include "support/linux/QtApplicationForTests.h"
#include "support/linux/RenderedText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

std::string simplified(const std::string& text) { return foundation::text::lowercased(foundation::text::trim(text)); }

class TesseractTextRecognizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtGuiApplication(); }
    void SetUp() override
    {
        if (const std::optional<std::string> problem = testing::textRecognitionProblem(recognizer.dataFolder())) {
            QUILLORA_MISSING_COMPONENT(*problem);
        }
    }

    TesseractTextRecognizer recognizer;
    const TextRecognitionOptions options{TextRecognitionLevel::accurate, true, 0.01,
                                         std::vector<std::string>{"Quillora"}};
};

TEST_F(TesseractTextRecognizerTest, OneObservationPerLineWithItsBoxFromTheBottomLeft)
{
    const RGBABitmap image = testing::renderedText({"Quillora reads this line", "and then the next one"}, 32, 800, 300);
    const std::vector<RecognizedTextObservation> observations = recognizer.recognize(image, options, {});
    ASSERT_EQ(observations.size(), 2U);
    EXPECT_EQ(simplified(observations[0].topCandidates.at(0).string), "quillora reads this line");
    EXPECT_EQ(simplified(observations[1].topCandidates.at(0).string), "and then the next one");
    for (const RecognizedTextObservation& observation : observations) {
        EXPECT_EQ(observation.topCandidates.size(), 1U);
        EXPECT_GT(observation.topCandidates[0].confidence, 0.5f);
        EXPECT_LE(observation.topCandidates[0].confidence, 1.0f);
        EXPECT_GT(observation.boundingBox.minX(), 0.0);
        EXPECT_LT(observation.boundingBox.maxY(), 1.0);
        EXPECT_GT(observation.boundingBox.height, 0.05);
    }
    // The first line is the higher one: a larger y from the bottom.
    EXPECT_GT(observations[0].boundingBox.minY(), observations[1].boundingBox.maxY());

    // Lines lower than half the image are left out.
    TextRecognitionOptions tall = options;
    tall.minimumTextHeight = 0.5;
    EXPECT_TRUE(recognizer.recognize(image, tall, {}).empty());
}

TEST_F(TesseractTextRecognizerTest, MissingLanguageDataIsAnErrorThatNamesIt)
{
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "quillora-empty-tessdata";
    std::filesystem::create_directories(empty);
    TesseractTextRecognizer withoutData(empty);
    try {
        withoutData.recognize(testing::renderedText({"Some text"}, 32, 300, 100), options, {});
        FAIL() << "no error";
    } catch (const TextRecognitionError& error) {
        EXPECT_NE(std::string(error.what()).find("eng.traineddata"), std::string::npos) << error.what();
    }
    std::filesystem::remove(empty);
}

}  // namespace
}  // namespace quillora::platform
