#include "context/ClipboardContextProvider.h"
#include "context/ScreenTextExtractor.h"
#include "foundation/Text.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "platform/sim/ScriptedPasteboard.h"
#include "support/MissingComponent.h"
#include "support/linux/QtApplicationForTests.h"
#include "support/linux/RenderedText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillora {
namespace {

using Outcome = std::variant<std::string, ScreenTextExtractionError>;

// Lowercased, with every run of blanks one blank.
std::string simplified(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : foundation::text::splitLines(text)) {
        lines.push_back(foundation::text::lowercased(OCRTextHygiene::normalizedWhitespace(line)));
    }
    std::string joined;
    for (const std::string& line : lines) {
        joined += (joined.empty() ? "" : "\n") + line;
    }
    return joined;
}

const std::vector<std::string> twoLines{"Please send the quarterly report", "before the meeting on Friday"};

class TesseractScreenTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtGuiApplication(); }
    void SetUp() override
    {
        if (const std::optional<std::string> problem = testing::textRecognitionProblem(recognizer->dataFolder())) {
            QUILLORA_MISSING_COMPONENT(*problem);
        }
    }

    Outcome finish(foundation::Task<std::string> task)
    {
        EXPECT_TRUE(executor.runUntil([&] { return task.isFinished(); }, 120));
        try {
            return task.value();
        } catch (const ScreenTextExtractionError& error) {
            return error;
        }
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<platform::TesseractTextRecognizer> recognizer =
        std::make_shared<platform::TesseractTextRecognizer>();
    ScreenTextExtractor extractor{1100, 40, 2000, {"Quillora"}, recognizer};
};

TEST_F(TesseractScreenTextTest, TwoRenderedLinesComeBackInOrderAndAWhiteImageHasNoText)
{
    const Outcome read = finish(extractor.recognizeText(testing::renderedText(twoLines, 36, 1400, 300)));
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << std::get<ScreenTextExtractionError>(read).message();
    EXPECT_EQ(simplified(std::get<std::string>(read)),
              "please send the quarterly report\nbefore the meeting on friday");

    EXPECT_EQ(finish(extractor.recognizeText(testing::renderedText({}, 36, 800, 400))),
              Outcome(ScreenTextExtractionError::noRecognizedText()));
}

TEST_F(TesseractScreenTextTest, AnEmptyDataFolderFailsRecognition)
{
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "quillora-empty-tessdata-context";
    std::filesystem::create_directories(empty);
    ScreenTextExtractor withoutData = extractor;
    withoutData.recognizer = std::make_shared<platform::TesseractTextRecognizer>(empty);
    const Outcome outcome = finish(withoutData.recognizeText(testing::renderedText(twoLines, 36, 1400, 300)));
    ASSERT_TRUE(std::holds_alternative<ScreenTextExtractionError>(outcome));
    EXPECT_EQ(std::get<ScreenTextExtractionError>(outcome).kind(), ScreenTextExtractionError::Kind::ocrFailed);
    EXPECT_NE(std::get<ScreenTextExtractionError>(outcome).message().find("eng.traineddata"), std::string::npos);
    std::filesystem::remove(empty);
}

TEST_F(TesseractScreenTextTest, ACancelledRecognitionReturnsAndTwoExtractorsReadAtOnce)
{
    std::vector<std::string> page;
    for (int line = 0; line < 30; ++line) {
        page.push_back("Line " + std::to_string(line) + " of a long page of ordinary words");
    }
    foundation::Task<std::string> cancelled = extractor.recognizeText(testing::renderedText(page, 24, 1000, 1200));
    executor.runUntilIdle();
    cancelled.cancel();
    const Outcome outcome = finish(cancelled);
    ASSERT_TRUE(std::holds_alternative<ScreenTextExtractionError>(outcome));
    EXPECT_EQ(std::get<ScreenTextExtractionError>(outcome).kind(), ScreenTextExtractionError::Kind::ocrFailed);

    // The screen's and the clipboard's extractors, each on a worker of its own.
    const ScreenTextExtractor clipboard = ScreenTextExtractor::forClipboardImages(recognizer);
    foundation::Task<std::string> first = extractor.recognizeText(testing::renderedText(twoLines, 36, 1400, 300));
    foundation::Task<std::string> second =
        clipboard.recognizeText(testing::renderedText({"Copied invoice total"}, 36, 900, 200));
    const Outcome firstText = finish(first);
    const Outcome secondText = finish(second);
    ASSERT_TRUE(std::holds_alternative<std::string>(firstText));
    ASSERT_TRUE(std::holds_alternative<std::string>(secondText));
    EXPECT_EQ(simplified(std::get<std::string>(firstText)),
              "please send the quarterly report\nbefore the meeting on friday");
    EXPECT_EQ(simplified(std::get<std::string>(secondText)), "copied invoice total");
}

TEST_F(TesseractScreenTextTest, ACopiedImageReachesTheClipboardContextThroughRecognition)
{
    const auto pasteboardImage = [](const platform::RGBABitmap& bitmap) {
        return platform::PasteboardImage{static_cast<double>(bitmap.width),
                                         static_cast<double>(bitmap.height),
                                         {{bitmap.width, bitmap.height, bitmap.bytes}}};
    };
    platform::ScriptedPasteboard pasteboard;
    ClipboardContextProvider provider{
        pasteboard, ClipboardContextProvider::imageTextRecognizer(ScreenTextExtractor::forClipboardImages(recognizer))};
    pasteboard.setContents(
        {{"public.png"}, std::nullopt, pasteboardImage(testing::renderedText(twoLines, 36, 1400, 300)), {}});
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 1400x300 px)");
    ASSERT_TRUE(executor.runUntil([&] { return provider.cachedImageText().has_value(); }, 120));
    const std::string context = *provider.currentContext();
    EXPECT_LE(foundation::text::characterCount(context), 1200U);
    EXPECT_EQ(simplified(context), "please send the quarterly report\nbefore the meeting on friday");

    // A recognizer without its language data fails: the description stays.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "quillora-empty-tessdata-clipboard";
    std::filesystem::create_directories(empty);
    const ClipboardContextProvider::ImageTextRecognizer withoutData = ClipboardContextProvider::imageTextRecognizer(
        ScreenTextExtractor::forClipboardImages(std::make_shared<platform::TesseractTextRecognizer>(empty)));
    bool recognitionEnded = false;
    ClipboardContextProvider failing{pasteboard, [&](platform::PasteboardBitmap bitmap) {
                                         return foundation::Task<std::optional<std::string>>::run(
                                             [&, bitmap]() -> foundation::Task<std::optional<std::string>> {
                                                 std::optional<std::string> text = co_await withoutData(bitmap);
                                                 recognitionEnded = true;
                                                 co_return text;
                                             });
                                     }};
    pasteboard.setContents(
        {{"public.png"}, std::nullopt, pasteboardImage(testing::renderedText(twoLines, 36, 1400, 300)), {}});
    EXPECT_EQ(failing.currentContext(), "Image (PNG, 1400x300 px)");
    ASSERT_TRUE(executor.runUntil([&] { return recognitionEnded; }));
    executor.runUntilIdle();
    EXPECT_EQ(failing.currentContext(), "Image (PNG, 1400x300 px)");
    std::filesystem::remove(empty);
}

}  // namespace
}  // namespace quillora
