#include "context/ScreenshotContextGenerator.h"

#include "app/diagnostics/PredictionDiagnosticRecord.h"
#include "context/ScreenTextExtractionError.h"
#include "context/WindowScreenshotError.h"
#include "foundation/Files.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "support/ScriptedWindowScreenshotService.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

#include <png.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillora {

void PrintTo(const ScreenshotContextGenerationError& error, std::ostream* out)
{
    *out << (error.kind() == ScreenshotContextGenerationError::Kind::unavailable ? "unavailable: " : "failed: ")
         << error.message();
}

namespace {

using platform::RecognizedTextObservation;
using platform::RGBABitmap;
using platform::ScriptedTextRecognizer;
using testing::ScriptedWindowScreenshotService;
using GenerationOutcome = std::variant<std::string, ScreenshotContextGenerationError>;
using GenerationKind = ScreenshotContextGenerationError::Kind;

const std::string notEnoughText = "The screenshot did not contain enough visible text to build prompt context.";
const std::string plainTitle = "Quarterly planning notes for the design review";

// An image whose every pixel is the given opaque grey.
RGBABitmap greyImage(int64_t width, int64_t height, uint8_t grey = 0)
{
    RGBABitmap bitmap = *RGBABitmap::make(width, height);
    for (size_t i = 0; i < bitmap.bytes.size(); ++i)
        bitmap.bytes[i] = (i % 4 == 3) ? 255 : grey;
    return bitmap;
}

FrontmostWindowRegion region(RGBABitmap bitmap, std::optional<std::string> title = std::nullopt)
{
    return {std::move(bitmap), std::move(title)};
}

ScriptedTextRecognizer::Response line(std::string text)
{
    return ScriptedTextRecognizer::observations({{{{std::move(text), 0.9f}}, {0.05, 0.5, 0.9, 0.05}}});
}

foundation::Task<void> record(std::vector<VisualContextStatus>* stages, VisualContextStatus status)
{
    stages->push_back(std::move(status));
    co_return;
}

class ScriptedSummarizer final : public VisualContextSummarizing {
public:
    std::variant<std::string, std::runtime_error> answer{std::string()};
    std::vector<std::pair<std::string, std::string>> requests;

    foundation::Task<std::string> summarize(std::string screenText, std::string applicationName) override
    {
        requests.emplace_back(screenText, applicationName);
        return respond(answer);
    }

private:
    static foundation::Task<std::string> respond(std::variant<std::string, std::runtime_error> answer)
    {
        if (auto* error = std::get_if<std::runtime_error>(&answer)) throw *error;
        co_return std::get<std::string>(answer);
    }
};

// A capture that fails with an error of another kind than the window capture's own.
class FailingScreenshotService final : public WindowScreenshotService {
public:
    foundation::Task<CalibrationCrop> captureCalibrationCrop(FocusedInputContext) override
    {
        throw std::logic_error("not used");
    }
    foundation::Task<FrontmostWindowRegion> captureFrontmostWindowRegion(FocusedInputSnapshot, int64_t) override
    {
        return fail();
    }

private:
    static foundation::Task<FrontmostWindowRegion> fail()
    {
        throw std::runtime_error("Could not read /home/someone/capture.raw");
        co_return {};
    }
};

class ScreenshotContextGeneratorTest : public ::testing::Test {
protected:
    GenerationOutcome generate(FocusedInputSnapshot snapshot = defaultSnapshot())
    {
        stages.clear();
        foundation::Task<std::string> task = generator->generateScreenContext(
            std::move(snapshot), [this](VisualContextStatus status) { return record(&stages, std::move(status)); });
        EXPECT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
        try {
            return task.value();
        } catch (const ScreenshotContextGenerationError& error) {
            return error;
        }
    }
    // One run over a 400 by 300 screenshot (with the title) whose recognizer answers `response`.
    GenerationOutcome generateWith(ScriptedTextRecognizer::Response response,
                                   std::optional<std::string> title = std::nullopt)
    {
        service->scriptRegion(region(greyImage(400, 300), std::move(title)));
        recognizer->script(std::move(response));
        return generate();
    }
    static FocusedInputSnapshot defaultSnapshot()
    {
        FocusedInputSnapshot snapshot;
        snapshot.applicationName = "Notes";
        snapshot.precedingText = "Dear team, ";
        snapshot.trailingText = "Best";
        return snapshot;
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<ScriptedWindowScreenshotService> service = std::make_shared<ScriptedWindowScreenshotService>();
    std::shared_ptr<ScriptedTextRecognizer> recognizer = std::make_shared<ScriptedTextRecognizer>();
    std::shared_ptr<ScreenshotContextGenerator> generator = std::make_shared<ScreenshotContextGenerator>(
        service, ScreenTextExtractor{1100, 40, 2000, {"Quillora"}, recognizer});
    std::vector<VisualContextStatus> stages;
};

TEST_F(ScreenshotContextGeneratorTest, RecognizedTextBecomesTheExcerptAfterCapturingAndExtractingOnly)
{
    EXPECT_EQ(generateWith(line("The launch moves to the second week of May")),
              GenerationOutcome("The launch moves to the second week of May"));
    EXPECT_EQ(stages, (std::vector{VisualContextStatus::capturing(), VisualContextStatus::extractingText()}));
    ASSERT_EQ(service->regionRequests().size(), 1u);
    EXPECT_EQ(service->regionRequests()[0].second, 640);
}

TEST_F(ScreenshotContextGeneratorTest, ImagesWithAShortSideUnder64PixelsTakeTheTitleFallback)
{
    struct Case {
        int64_t width, height;
        std::optional<std::string> title;
        GenerationOutcome expected;
        size_t stageCount;
    };
    const std::string tooSmall = "The captured region was too small to contain readable text.";
    const std::vector<Case> cases{
        {500, 63, plainTitle, plainTitle, 1},
        {63, 500, std::nullopt, ScreenshotContextGenerationError::unavailable(tooSmall), 1},
        {500, 63, "Inbox", ScreenshotContextGenerationError::unavailable(tooSmall), 1},
        {64, 64, plainTitle, "The launch moves to the second week of May", 2},
    };
    for (const Case& test : cases) {
        service->scriptRegion(region(greyImage(test.width, test.height), test.title));
        recognizer->script(line("The launch moves to the second week of May"));
        EXPECT_EQ(generate(), test.expected) << test.width << "x" << test.height;
        EXPECT_EQ(stages.size(), test.stageCount);
    }
    EXPECT_EQ(recognizer->calls().size(), 1u);
}

TEST_F(ScreenshotContextGeneratorTest, EnoughVisibleTextNeedsEightCharactersAndFourLetters)
{
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases{
        {"abcd1234", true},
        {"abc12345", false},
        {"  abcdefg \n ", false},
        {"  abcdefgh \n ", true},
        // A letter with a combining accent is one character and one letter.
        {"e\u0301\u0301\u0301 1234567", false},
        {"e\u0301bc 1234", false},
        {"e\u0301bcd 1234", true},
        // Eight characters made of more scalars.
        {"e\u0301e\u0301e\u0301 123", false},
        {"ab12345\u00e9", false},
        {"\u00e9t\u00e9 1234", false},
        {"\u00e9t\u00e9s 123", true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ScreenshotContextGenerator::hasEnoughVisibleText(test.text), test.expected) << test.text;
}

TEST_F(ScreenshotContextGeneratorTest, ImageHashRunsOverTheThumbnailAndTheFullSize)
{
    auto expectedHash = [](const RGBABitmap& thumbnail, uint64_t width, uint64_t height) {
        std::string bytes(thumbnail.bytes.begin(), thumbnail.bytes.end());
        for (uint64_t value : {width, height})
            for (int shift = 0; shift < 64; shift += 8)
                bytes.push_back(static_cast<char>((value >> shift) & 0xff));
        return fnv1a64Hash(bytes);
    };
    EXPECT_EQ(ScreenshotContextGenerator::imageContentHash(greyImage(1000, 500, 7)),
              expectedHash(greyImage(256, 128, 7), 1000, 500));

    RGBABitmap small = greyImage(100, 50, 3);
    small.pixel(10, 20)[0] = 200;
    EXPECT_EQ(ScreenshotContextGenerator::imageContentHash(small), expectedHash(small, 100, 50));

    EXPECT_NE(ScreenshotContextGenerator::imageContentHash(greyImage(1000, 500)),
              ScreenshotContextGenerator::imageContentHash(greyImage(1002, 501)));
    EXPECT_EQ(ScreenshotContextGenerator::imageContentHash(RGBABitmap{}), std::nullopt);
    EXPECT_EQ(ScreenshotContextGenerator::imageContentHash(RGBABitmap{0, 10, {}}), std::nullopt);
}

TEST_F(ScreenshotContextGeneratorTest, UnchangedScreenshotAndFieldTextSkipRecognition)
{
    const std::string text = "The launch moves to the second week of May";
    EXPECT_EQ(generateWith(line(text)), GenerationOutcome(text));
    // The recognizer has nothing scripted: a second call would fail the run.
    service->scriptRegion(region(greyImage(400, 300)));
    EXPECT_EQ(generate(), GenerationOutcome(text));
    EXPECT_EQ(recognizer->calls().size(), 1u);

    FocusedInputSnapshot changed = defaultSnapshot();
    changed.trailingText = "Regards";
    service->scriptRegion(region(greyImage(400, 300)));
    recognizer->script(line("Another reading of the same window"));
    EXPECT_EQ(generate(changed), GenerationOutcome("Another reading of the same window"));
    EXPECT_EQ(recognizer->calls().size(), 2u);

    const RecentExtractionCache<std::string>::Key key{
        *ScreenshotContextGenerator::imageContentHash(greyImage(400, 300)), fnv1a64Hash("Dear team, Regards")};
    ASSERT_EQ(generator->extractionCache.entries.size(), 2u);
    EXPECT_EQ(generator->extractionCache.entries[0].key, key);
}

TEST_F(ScreenshotContextGeneratorTest, CacheKeepsTheFourMostRecentlyStoredOrUsedTexts)
{
    using Cache = RecentExtractionCache<std::string>;
    auto key = [](uint64_t n) { return Cache::Key{n, 100 + n}; };
    Cache cache;
    for (uint64_t n = 1; n <= 5; ++n)
        cache.insert(key(n), "text " + std::to_string(n));
    EXPECT_EQ(cache.lookup(key(1)), std::nullopt);
    EXPECT_EQ(cache.lookup(key(2)), "text 2");

    Cache used;
    for (uint64_t n = 1; n <= 4; ++n)
        used.insert(key(n), "text " + std::to_string(n));
    EXPECT_EQ(used.lookup(key(1)), "text 1");
    used.insert(key(5), "text 5");
    EXPECT_EQ(used.lookup(key(1)), "text 1");
    EXPECT_EQ(used.lookup(key(2)), std::nullopt);
    EXPECT_EQ(used.lookup(Cache::Key{1, 999}), std::nullopt);

    used.insert(key(3), "text 3 again");
    EXPECT_EQ(used.entries.size(), 4u);
    EXPECT_EQ(used.entries.front(), (Cache::Entry{key(3), "text 3 again"}));
    EXPECT_EQ(std::count_if(used.entries.begin(), used.entries.end(),
                            [&](const Cache::Entry& entry) { return entry.key == key(3); }),
              1);
}

TEST_F(ScreenshotContextGeneratorTest, AnImageWithoutPixelsNeitherLooksUpNorStores)
{
    service->scriptRegion(region(RGBABitmap{0, 0, {}}, plainTitle));
    EXPECT_EQ(generate(), GenerationOutcome(plainTitle));
    EXPECT_TRUE(generator->extractionCache.entries.empty());
}

TEST_F(ScreenshotContextGeneratorTest, ErrorsMapToUnavailableOrFailedWithRedactedDescriptions)
{
    service->scriptRegion(WindowScreenshotError::captureFailed("cannot open /home/someone/shot.png"));
    EXPECT_EQ(generate(), GenerationOutcome(ScreenshotContextGenerationError::unavailable(
                              "Unable to capture the frontmost window screenshot: <redacted>")));

    EXPECT_EQ(
        generateWith(ScriptedTextRecognizer::error("engine stopped")),
        GenerationOutcome(ScreenshotContextGenerationError::unavailable("Screenshot OCR failed: engine stopped")));

    struct Case {
        std::vector<RecognizedTextObservation> observations;
        std::optional<std::string> title;
        GenerationOutcome expected;
    };
    const std::vector<Case> cases{
        {{}, plainTitle, plainTitle},
        {{}, std::nullopt, ScreenshotContextGenerationError::unavailable(notEnoughText)},
        {{}, "Inbox", ScreenshotContextGenerationError::unavailable(notEnoughText)},
        // Recognised, but cleaned down below the test.
        {{{{{"ab 12", 0.9f}}, {0.05, 0.5, 0.9, 0.05}}}, plainTitle, plainTitle},
        {{{{{"ab 12", 0.9f}}, {0.05, 0.5, 0.9, 0.05}}},
         std::nullopt,
         ScreenshotContextGenerationError::unavailable(notEnoughText)},
    };
    for (const Case& test : cases)
        EXPECT_EQ(generateWith(ScriptedTextRecognizer::observations(test.observations), test.title), test.expected);

    auto failing = std::make_shared<FailingScreenshotService>();
    generator->screenshotService = failing;
    EXPECT_EQ(generate(),
              GenerationOutcome(ScreenshotContextGenerationError::failed("Could not read <redacted local path>")));
}

TEST_F(ScreenshotContextGeneratorTest, SummaryReplacesTheScreenTextUnlessItFails)
{
    auto summarizer = std::make_shared<ScriptedSummarizer>();
    generator->summarizer = summarizer;
    const std::string text = "The launch moves to the second week of May";
    struct Case {
        std::variant<std::string, std::runtime_error> answer;
        GenerationOutcome expected;
    };
    const std::vector<Case> cases{
        {std::string("  Launch planned for mid May.  "), "Launch planned for mid May."},
        {std::runtime_error("model gone"), text},
        {std::string(""), ScreenshotContextGenerationError::unavailable(notEnoughText)},
    };
    for (const Case& test : cases) {
        summarizer->answer = test.answer;
        generator->extractionCache.entries.clear();
        EXPECT_EQ(generateWith(line(text), plainTitle), test.expected);
        EXPECT_EQ(stages, (std::vector{VisualContextStatus::capturing(), VisualContextStatus::extractingText(),
                                       VisualContextStatus::summarizingText()}));
        EXPECT_EQ(summarizer->requests.back(), std::make_pair(text, std::string("Notes")));
    }
}

// The width and height of a PNG file; none when it does not decode.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::filesystem::path& path)
{
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&decoded, path.c_str())) return std::nullopt;
    decoded.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
    const bool read = png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&decoded);
    return read ? std::optional(std::pair(decoded.width, decoded.height)) : std::nullopt;
}

TEST_F(ScreenshotContextGeneratorTest, DebugArtifactsNeedBothSwitchesAndArePrivateToTheOwner)
{
    const testing::TemporaryDirectory home;
    const testing::ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    const testing::ScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME", (home / "config").string());
    const std::filesystem::path folder = home / "Desktop" / "quillora-debug-screenshots";
    const std::string raw = "The launch moves to the second week of May";

    struct Case {
        std::vector<std::string> arguments;
        std::string applicationName;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {{"quillora", "-quillora-debug"}, "Mail & Co.", ""},
        {{"quillora", "-quillora-private-diagnostics"}, "Mail & Co.", ""},
        {{"quillora", "-quillora-debug", "-quillora-private-diagnostics"}, "Mail & Co.", "Mail___Co_"},
        {{"quillora", "-quillora-debug", "-quillora-private-diagnostics"}, " & ", "unknown-app_"},
    };
    for (const Case& test : cases) {
        std::filesystem::remove_all(folder);
        const foundation::ProcessInfo::Override process(foundation::ProcessInfo({}, test.arguments));
        FocusedInputSnapshot snapshot = defaultSnapshot();
        snapshot.applicationName = test.applicationName;
        service->scriptRegion(region(greyImage(400, 300)));
        recognizer->script(line(raw));
        generator->extractionCache.entries.clear();
        EXPECT_EQ(generate(snapshot), GenerationOutcome(raw));

        const std::vector<std::string> names = testing::fileNamesIn(folder);
        if (test.prefix.empty()) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 2u);
        const std::string stem = names[0].substr(0, names[0].size() - 4);
        EXPECT_EQ(names[0], stem + ".png");
        EXPECT_EQ(names[1], stem + ".txt");
        EXPECT_EQ(stem.rfind(test.prefix, 0), 0u) << stem;
        // "yyyy-MM-dd_HH-mm-ss-SSS"
        const std::string stamp = stem.substr(test.prefix.size());
        ASSERT_EQ(stamp.size(), 23u);
        EXPECT_EQ(stamp.substr(4, 1) + stamp.substr(7, 1) + stamp.substr(10, 1) + stamp.substr(13, 1) +
                      stamp.substr(16, 1) + stamp.substr(19, 1),
                  "--_---");
        EXPECT_EQ(pngSize(folder / names[0]), std::pair(400u, 300u));
        EXPECT_EQ(testing::readText(folder / names[1]), raw);
        for (const std::string& name : names) {
            struct stat info {};
            ASSERT_EQ(::stat((folder / name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        }
    }

    // A Desktop folder that cannot be created: nothing is written and the run is unchanged.
    testing::writeText(home / "blocker", "a file");
    testing::writeText(home / "config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/blocker/Desktop\"\n");
    EXPECT_EQ(foundation::files::desktopDirectory(), home / "blocker" / "Desktop");
    const foundation::ProcessInfo::Override process(
        foundation::ProcessInfo({}, {"quillora", "-quillora-debug", "-quillora-private-diagnostics"}));
    service->scriptRegion(region(greyImage(400, 300)));
    EXPECT_EQ(generate(), GenerationOutcome(raw));
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "blocker"));
}

}  // namespace
}  // namespace quillora
