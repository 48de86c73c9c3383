#include "context/ScreenTextExtractor.h"

#include "context/ClipboardContextProvider.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedPasteboard.h"
#include "platform/sim/ScriptedTextRecognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace quillora {
namespace {

using platform::RecognizedTextObservation;
using platform::ScriptedTextRecognizer;
using Outcome = std::variant<std::string, ScreenTextExtractionError>;

// An observation of one reading whose box has its centre at (x + 0.05, y).
RecognizedTextObservation word(std::string text, double x, double y, float confidence = 0.9f, double height = 0.02)
{
    return {{{std::move(text), confidence}}, {x, y - height / 2, 0.1, height}};
}

platform::RGBABitmap image(int64_t width, int64_t height) { return *platform::RGBABitmap::make(width, height); }

class ScreenTextExtractorTest : public ::testing::Test {
protected:
    Outcome finish(foundation::Task<std::string> task)
    {
        EXPECT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
        try {
            return task.value();
        } catch (const ScreenTextExtractionError& error) {
            return error;
        }
    }
    Outcome recognize(std::vector<RecognizedTextObservation> observations,
                      std::optional<std::string> fieldText = std::nullopt)
    {
        recognizer->script(ScriptedTextRecognizer::observations(std::move(observations)));
        return finish(extractor.recognizeText(image(800, 600), std::move(fieldText)));
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<ScriptedTextRecognizer> recognizer = std::make_shared<ScriptedTextRecognizer>();
    ScreenTextExtractor extractor{1100, 40, 2000, {"Quillora"}, recognizer};
};

TEST_F(ScreenTextExtractorTest, ScalesDownToTheLongestSideAndAsksForAccurateCorrectedRecognition)
{
    struct Case {
        int64_t width, height, expectedWidth, expectedHeight;
    };
    for (const Case& test : std::vector<Case>{{2200, 1000, 1100, 500}, {1000, 3000, 366, 1100}, {800, 600, 800, 600}}) {
        finish(extractor.recognizeText(image(test.width, test.height)));
        const ScriptedTextRecognizer::Call call = recognizer->calls().back();
        EXPECT_EQ(call.width, test.expectedWidth);
        EXPECT_EQ(call.height, test.expectedHeight);
    }
    const platform::TextRecognitionOptions expected{platform::TextRecognitionLevel::accurate, true, 0.01,
                                                    std::vector<std::string>{"Quillora"}};
    EXPECT_EQ(recognizer->calls().back().options, expected);

    extractor.customWords.clear();
    finish(extractor.recognizeText(image(10, 10)));
    EXPECT_EQ(recognizer->calls().back().options.customWords, std::nullopt);
}

TEST_F(ScreenTextExtractorTest, ReadingOrderGroupsRowsTopDownAndWordsLeftToRight)
{
    struct Case {
        const char* name;
        std::vector<RecognizedTextObservation> observations;
        std::vector<OCRTextHygiene::Line> lines;
    };
    const RecognizedTextObservation blank{{{" \n ", 0.9f}}, {0.1, 0.5, 0.1, 0.02}};
    const std::vector<Case> cases{
        {"centres 0.500 and 0.505 of height 0.02 share a row",
         {word("world", 0.4, 0.505, 0.5f), word("Hello", 0.1, 0.5, 0.9f)},
         {{"Hello world", 0.7f}}},
        {"centres 0.50 and 0.48 are two rows, the higher first",
         {word("lower", 0.1, 0.48), word("upper", 0.4, 0.5)},
         {{"upper", 0.9f}, {"lower", 0.9f}}},
        {"three readings under 0.4 give the best one",
         {{{{"best", 0.3f}, {"second", 0.3f}, {"third", 0.3f}}, {0.1, 0.5, 0.1, 0.02}}},
         {{"best", 0.3f}}},
        {"the first reading of 0.4 or more is chosen",
         {{{{"weak", 0.2f}, {"  sure  ", 0.6f}, {"surer", 0.9f}}, {0.1, 0.5, 0.1, 0.02}}},
         {{"sure", 0.6f}}},
        {"a reading that trims to nothing gives no line", {blank}, {}},
        {"a reading beyond the third is not considered",
         {{{{"a", 0.1f}, {"b", 0.1f}, {"c", 0.1f}, {"d", 0.9f}}, {0.1, 0.5, 0.1, 0.02}}},
         {{"a", 0.1f}}},
    };
    for (const Case& test : cases) {
        const std::vector<OCRTextHygiene::Line> lines = ScreenTextExtractor::orderedLines(test.observations);
        ASSERT_EQ(lines.size(), test.lines.size()) << test.name;
        for (size_t index = 0; index < lines.size(); ++index) {
            EXPECT_EQ(lines[index].text, test.lines[index].text) << test.name;
            EXPECT_NEAR(lines[index].confidence, test.lines[index].confidence, 1e-6) << test.name;
        }
    }
}

TEST_F(ScreenTextExtractorTest, AnyShuffleOfTenRowsOfThreeWordsComesOutInReadingOrder)
{
    std::vector<RecognizedTextObservation> observations;
    std::vector<std::string> expected;
    for (int row = 0; row < 10; ++row) {
        std::string line;
        for (int column = 0; column < 3; ++column) {
            const std::string text = "r" + std::to_string(row) + "c" + std::to_string(column);
            // Rows slope slightly, as scanned text does; words of one row differ a little in height.
            observations.push_back(
                word(text, 0.1 + 0.3 * column, 0.9 - 0.08 * row + 0.003 * column, 0.9f, 0.02 + 0.002 * column));
            line += (column > 0 ? " " : "") + text;
        }
        expected.push_back(line);
    }
    std::mt19937 random(52);
    for (int round = 0; round < 50; ++round) {
        std::shuffle(observations.begin(), observations.end(), random);
        std::vector<std::string> texts;
        for (const OCRTextHygiene::Line& line : ScreenTextExtractor::orderedLines(observations)) {
            texts.push_back(line.text);
        }
        ASSERT_EQ(texts, expected) << "round " << round;
    }
}

TEST_F(ScreenTextExtractorTest, CapsLinesAndCharactersAndLeavesOutTheFieldText)
{
    std::vector<RecognizedTextObservation> many;
    for (int line = 0; line < 45; ++line) {
        many.push_back(word("Meeting notes line " + std::to_string(line), 0.1, 0.99 - 0.02 * line, 0.9f, 0.01));
    }
    const Outcome forty = recognize(many);
    ASSERT_TRUE(std::holds_alternative<std::string>(forty));
    const std::vector<std::string> lines = foundation::text::splitLines(std::get<std::string>(forty));
    ASSERT_EQ(lines.size(), 40U);
    EXPECT_EQ(lines.front(), "Meeting notes line 0");
    EXPECT_EQ(lines.back(), "Meeting notes line 39");

    // 1199 characters (more bytes: the "ï" takes two), a line feed, then more: the cut at 1200
    // keeps the line feed.
    std::string longLine;
    for (int copy = 0; copy < 200; ++copy) {
        longLine += "naïve ";
    }
    longLine = foundation::text::trim(foundation::text::prefix(longLine, 1199));
    ASSERT_EQ(foundation::text::characterCount(longLine), 1199U);
    extractor.maxRecognizedCharacters = 1200;
    EXPECT_EQ(recognize({word(longLine, 0.1, 0.8), word("Second line of text", 0.1, 0.5)}), Outcome(longLine + "\n"));

    const Outcome echo =
        recognize({word("Dear Sam, the report is late", 0.1, 0.8), word("Inbox has three new messages", 0.1, 0.5)},
                  "Dear Sam, the report is late because");
    EXPECT_EQ(echo, Outcome("Inbox has three new messages"));

    const Outcome noLines = ScreenTextExtractionError::noRecognizedText();
    extractor.maxRecognizedLines = 0;
    EXPECT_EQ(recognize({word("Some visible text", 0.1, 0.5)}), noLines);
    extractor.maxRecognizedLines = 40;
    extractor.maxRecognizedCharacters = 0;
    EXPECT_EQ(recognize({word("Some visible text", 0.1, 0.5)}), noLines);
    extractor.maxRecognizedCharacters = 1200;
    const Outcome nothing = recognize({});
    ASSERT_EQ(nothing, noLines);
    EXPECT_EQ(std::get<ScreenTextExtractionError>(nothing).message(),
              "No usable visible text was recognized in the screenshot.");
}

TEST_F(ScreenTextExtractorTest, RecognitionLongerThanTenSecondsIsCancelledAndAwaited)
{
    recognizer->script(ScriptedTextRecognizer::observations({word("Too late", 0.1, 0.5)}, true));
    foundation::Task<std::string> slow = extractor.recognizeText(image(100, 100));
    executor.runUntilIdle();
    ASSERT_TRUE(recognizer->waitForCalls(1));
    executor.advance(10);
    const Outcome timedOut = finish(slow);
    ASSERT_EQ(timedOut, Outcome(ScreenTextExtractionError::ocrFailed("OCR timed out after 10s")));
    EXPECT_EQ(std::get<ScreenTextExtractionError>(timedOut).message(),
              "Screenshot OCR failed: OCR timed out after 10s");
    EXPECT_EQ(recognizer->cancelledCallCount(), 1U);
    EXPECT_EQ(recognizer->finishedCallCount(), 1U);
    EXPECT_EQ(executor.pendingTimerCount(), 0U);

    recognizer->script(ScriptedTextRecognizer::observations({word("Just in time", 0.1, 0.5)}, true));
    foundation::Task<std::string> inTime = extractor.recognizeText(image(100, 100));
    executor.runUntilIdle();
    ASSERT_TRUE(recognizer->waitForCalls(2));
    executor.advance(9);
    recognizer->release();
    EXPECT_EQ(finish(inTime), Outcome("Just in time"));
    EXPECT_EQ(executor.pendingTimerCount(), 0U);
}

TEST_F(ScreenTextExtractorTest, RecognizerErrorsAndCancellationBecomeOcrFailedWithPathsRedacted)
{
    const std::string home = foundation::ProcessInfo::current().environmentValue("HOME").value_or("/home/alice");
    recognizer->script(ScriptedTextRecognizer::error("Could not open " + home + "/models/eng.traineddata"));
    EXPECT_EQ(finish(extractor.recognizeText(image(100, 100))),
              Outcome(ScreenTextExtractionError::ocrFailed("Could not open <redacted local path>")));

    recognizer->script(ScriptedTextRecognizer::observations({word("Never read", 0.1, 0.5)}, true));
    foundation::Task<std::string> cancelled = extractor.recognizeText(image(100, 100));
    executor.runUntilIdle();
    ASSERT_TRUE(recognizer->waitForCalls(2));
    cancelled.cancel();
    const Outcome outcome = finish(cancelled);
    ASSERT_TRUE(std::holds_alternative<ScreenTextExtractionError>(outcome));
    EXPECT_EQ(std::get<ScreenTextExtractionError>(outcome).kind(), ScreenTextExtractionError::Kind::ocrFailed);
    EXPECT_EQ(recognizer->cancelledCallCount(), 1U);
}

TEST_F(ScreenTextExtractorTest, CopiedImagesAreReadWithTheClipboardSettingsAndFailuresKeepTheDescription)
{
    platform::ScriptedPasteboard pasteboard;
    ClipboardContextProvider provider{
        pasteboard, ClipboardContextProvider::imageTextRecognizer(ScreenTextExtractor::forClipboardImages(recognizer))};
    const auto copyImage = [&](int64_t width, int64_t height) {
        platform::PasteboardBitmap bitmap{width, height,
                                          std::vector<uint8_t>(static_cast<size_t>(4 * width * height), 255)};
        pasteboard.setContents(
            {{"public.png"}, std::nullopt, platform::PasteboardImage{1.0 * width, 1.0 * height, {bitmap}}, {}});
    };

    recognizer->script(ScriptedTextRecognizer::observations(
        {word("Invoice 42", 0.1, 0.8), word("token=sk-abcdefghijklmnopqrstuvwxyz123456", 0.1, 0.5)}));
    copyImage(2400, 1000);
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 2400x1000 px)");
    ASSERT_TRUE(executor.runUntil([&] { return provider.cachedImageText().has_value(); }));
    const std::string context = *provider.currentContext();
    EXPECT_TRUE(context.starts_with("Invoice 42")) << context;
    EXPECT_EQ(context.find("sk-abcdefghijklmnopqrstuvwxyz123456"), std::string::npos) << context;
    const ScriptedTextRecognizer::Call call = recognizer->calls().back();
    EXPECT_EQ(call.width, 1200);
    EXPECT_EQ(call.height, 500);
    EXPECT_EQ(call.options.customWords, std::vector<std::string>{"Quillora"});

    recognizer->script(ScriptedTextRecognizer::error("The recognizer crashed."));
    copyImage(300, 200);
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 300x200 px)");
    ASSERT_TRUE(executor.runUntil([&] { return recognizer->finishedCallCount() == 2; }));
    executor.runUntilIdle();
    EXPECT_EQ(provider.currentContext(), "Image (PNG, 300x200 px)");
}

}  // namespace
}  // namespace quillora
