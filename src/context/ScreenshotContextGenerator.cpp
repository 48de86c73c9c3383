#include "context/ScreenshotContextGenerator.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "app/diagnostics/PredictionDiagnosticRecord.h"
#include "context/ScreenTextExtractionError.h"
#include "context/WindowScreenshotError.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"
#include "platform/BitmapScaling.h"
#include "platform/PNGEncoding.h"
#include "text/ContextTextSanitizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <span>
#include <utility>

namespace quillora {

namespace {

constexpr std::string_view tooSmallMessage = "The captured region was too small to contain readable text.";
constexpr std::string_view notEnoughTextMessage =
    "The screenshot did not contain enough visible text to build prompt context.";
constexpr int64_t minimumImageSide = 64;
constexpr double thumbnailSide = 256;

std::string redactedDescription(std::string_view description)
{
    return DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(description));
}

// The description of whatever a capture or recognition threw, for the failed status.
std::string currentErrorDescription()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return redactedDescription(error.what());
    } catch (...) {
        return "An unknown error occurred.";
    }
}

void appendLittleEndian(std::string& bytes, uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

ScreenshotContextGenerator::ScreenshotContextGenerator(std::shared_ptr<WindowScreenshotService> screenshotService,
                                                       ScreenTextExtractor textExtractor,
                                                       std::shared_ptr<VisualContextSummarizing> summarizer,
                                                       VisualContextConfiguration configuration)
    : screenshotService(std::move(screenshotService)), textExtractor(std::move(textExtractor)),
      summarizer(std::move(summarizer)), configuration(configuration)
{
}

foundation::Task<std::string> ScreenshotContextGenerator::generateScreenContext(FocusedInputSnapshot snapshot,
                                                                                StageCallback onStageChange)
{
    return run(shared_from_this(), std::move(snapshot), std::move(onStageChange));
}

foundation::Task<std::string> ScreenshotContextGenerator::run(std::shared_ptr<ScreenshotContextGenerator> self,
                                                              FocusedInputSnapshot snapshot,
                                                              StageCallback onStageChange)
{
    const auto textCap = static_cast<size_t>(self->configuration.maxRecognizedCharacters);
    const auto excerptCap = static_cast<size_t>(self->configuration.maxSummaryCharacters);

    if (onStageChange) co_await onStageChange(VisualContextStatus::capturing());

    FrontmostWindowRegion region;
    try {
        region = co_await self->screenshotService->captureFrontmostWindowRegion(snapshot,
                                                                                self->configuration.snapshotDimension);
    } catch (const WindowScreenshotError& error) {
        throw ScreenshotContextGenerationError::unavailable(redactedDescription(error.message()));
    } catch (...) {
        throw ScreenshotContextGenerationError::failed(currentErrorDescription());
    }

    // The window title stands in when the screenshot holds too little text of its own.
    auto titleFallback = [&](std::string_view failureMessage) -> std::string {
        if (region.windowTitle && hasEnoughVisibleText(*region.windowTitle))
            return sanitizedContextText(sanitizedScreenText(*region.windowTitle, textCap), excerptCap);
        throw ScreenshotContextGenerationError::unavailable(std::string(failureMessage));
    };

    if (std::min(region.image.width, region.image.height) < minimumImageSide) co_return titleFallback(tooSmallMessage);

    if (onStageChange) co_await onStageChange(VisualContextStatus::extractingText());

    const std::string fieldText = snapshot.precedingText + snapshot.trailingText;
    std::optional<RecentExtractionCache<std::string>::Key> key;
    if (const std::optional<uint64_t> imageHash = imageContentHash(region.image))
        key = RecentExtractionCache<std::string>::Key{*imageHash, fnv1a64Hash(fieldText)};

    std::optional<std::string> rawText = key ? self->extractionCache.lookup(*key) : std::nullopt;
    if (!rawText) {
        bool nothingRecognized = false;
        try {
            rawText = co_await self->textExtractor.recognizeText(region.image, fieldText);
        } catch (const ScreenTextExtractionError& error) {
            if (error.kind() != ScreenTextExtractionError::Kind::noRecognizedText)
                throw ScreenshotContextGenerationError::unavailable(redactedDescription(error.message()));
            nothingRecognized = true;
        } catch (...) {
            throw ScreenshotContextGenerationError::failed(currentErrorDescription());
        }
        if (nothingRecognized) co_return titleFallback(notEnoughTextMessage);
        if (key) self->extractionCache.insert(*key, *rawText);
    }

    const std::string screenText = sanitizedScreenText(*rawText, textCap);
    if (DiagnosticRedactor::isPrivateDiagnosticsEnabled())
        writeScreenContextDebugArtifacts(region.image, *rawText, snapshot.applicationName);
    if (!hasEnoughVisibleText(screenText)) co_return titleFallback(notEnoughTextMessage);

    std::string result = screenText;
    if (self->summarizer) {
        if (onStageChange) co_await onStageChange(VisualContextStatus::summarizingText());
        try {
            result = co_await self->summarizer->summarize(screenText, snapshot.applicationName);
        } catch (...) {
            // A failed summary leaves the cleaned screen text, which is still useful context.
            result = screenText;
        }
    }

    std::string excerpt = sanitizedContextText(result, excerptCap);
    if (!hasEnoughVisibleText(excerpt))
        throw ScreenshotContextGenerationError::unavailable(std::string(notEnoughTextMessage));
    co_return excerpt;
}

std::optional<uint64_t> ScreenshotContextGenerator::imageContentHash(const platform::RGBABitmap& image)
{
    if (image.width < 1 || image.height < 1) return std::nullopt;
    const double scale = std::min(thumbnailSide / static_cast<double>(std::max(image.width, image.height)), 1.0);
    const int64_t width = std::max<int64_t>(1, std::llround(static_cast<double>(image.width) * scale));
    const int64_t height = std::max<int64_t>(1, std::llround(static_cast<double>(image.height) * scale));
    const std::optional<platform::RGBABitmap> thumbnail =
        platform::scaledBitmap(image, width, height, platform::InterpolationQuality::low);
    if (!thumbnail) return std::nullopt;
    std::string bytes(thumbnail->bytes.begin(), thumbnail->bytes.end());
    appendLittleEndian(bytes, static_cast<uint64_t>(image.width));
    appendLittleEndian(bytes, static_cast<uint64_t>(image.height));
    return fnv1a64Hash(bytes);
}

void ScreenshotContextGenerator::writeScreenContextDebugArtifacts(const platform::RGBABitmap& image,
                                                                  std::string_view text,
                                                                  std::string_view applicationName)
{
    try {
        const std::filesystem::path folder = foundation::files::desktopDirectory() / "quillora-debug-screenshots";
        try {
            foundation::files::createDirectories(folder);
        } catch (const std::exception&) {
            // The image write below then fails and nothing is written.
        }

        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
        char millis[8];
        std::snprintf(millis, sizeof millis, "-%03d", static_cast<int>(milliseconds));

        std::string component;
        for (char32_t scalar : foundation::text::scalars(applicationName)) {
            if (foundation::text::isAlphanumeric(scalar) || scalar == U'-' || scalar == U'_')
                foundation::text::appendScalar(component, scalar);
            else
                component += '_';
        }
        component = foundation::text::trim(component, [](char32_t scalar) { return scalar == U'_'; });
        if (component.empty()) component = "unknown-app";
        const std::string base = component + "_" + stamp + millis;

        const std::optional<std::vector<uint8_t>> png = platform::pngData(image);
        if (!png) return;
        const foundation::files::AtomicWriteOptions userOnly{.userOnly = true};
        foundation::files::writeFileAtomically(folder / (base + ".png"), *png, userOnly);
        try {
            foundation::files::writeFileAtomically(
                folder / (base + ".txt"), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                userOnly);
        } catch (const std::exception&) {
            // A debugging aid: the run goes on without the text.
        }
    } catch (const std::exception&) {
        // No Desktop folder or no image file: nothing is written and the run goes on.
    }
}

bool ScreenshotContextGenerator::hasEnoughVisibleText(std::string_view text)
{
    const std::string trimmed = foundation::text::trim(text);
    if (foundation::text::characterCount(trimmed) < 8) return false;
    const std::u32string scalars = foundation::text::scalars(trimmed);
    return std::count_if(scalars.begin(), scalars.end(),
                         [](char32_t scalar) { return foundation::text::isLetter(scalar); }) > 3;
}

}  // namespace quillora
