#pragma once

#include "context/RecentExtractionCache.h"
#include "context/ScreenTextExtractor.h"
#include "context/VisualContextConfiguration.h"
#include "context/VisualContextSummarizing.h"
#include "context/WindowScreenshotService.h"
#include "core/FocusedInputSnapshot.h"
#include "core/VisualContextStatus.h"
#include "foundation/Task.h"
#include "platform/RGBABitmap.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Why no screen-context excerpt could be built. message() (and what()) is the user-facing
// description, which becomes the screen-context status.
class ScreenshotContextGenerationError : public std::exception {
public:
    enum class Kind { unavailable, failed };
    static ScreenshotContextGenerationError unavailable(std::string message)
    {
        return {Kind::unavailable, std::move(message)};
    }
    static ScreenshotContextGenerationError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const ScreenshotContextGenerationError& other) const
    {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    ScreenshotContextGenerationError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

// Makes the screen-context excerpt of one focused field: captures the window region above the
// field, reads its text (or reuses a recent reading of the same pixels beside the same field
// text), cleans and bounds it, and optionally summarises it. Confined to the main thread;
// held through shared ownership so that a run keeps it alive.
class ScreenshotContextGenerator : public std::enable_shared_from_this<ScreenshotContextGenerator> {
public:
    // Awaited before the run goes on.
    using StageCallback = std::function<foundation::Task<void>(VisualContextStatus)>;

    std::shared_ptr<WindowScreenshotService> screenshotService;
    ScreenTextExtractor textExtractor;
    std::shared_ptr<VisualContextSummarizing> summarizer;
    VisualContextConfiguration configuration{};
    RecentExtractionCache<std::string> extractionCache{};

    ScreenshotContextGenerator(std::shared_ptr<WindowScreenshotService> screenshotService,
                               ScreenTextExtractor textExtractor,
                               std::shared_ptr<VisualContextSummarizing> summarizer = nullptr,
                               VisualContextConfiguration configuration = {});

    // The excerpt for the snapshot's field; reports capturing, extractingText and (with a
    // summarizer) summarizingText through `onStageChange`. Throws
    // ScreenshotContextGenerationError.
    foundation::Task<std::string> generateScreenContext(FocusedInputSnapshot snapshot,
                                                        StageCallback onStageChange = nullptr);

    // FNV-1a over a thumbnail of at most 256 pixels on the longer side (nearest-pixel
    // sampling) followed by the full width and height as 8-byte little-endian values; none
    // when the image has no pixels or cannot be drawn.
    static std::optional<uint64_t> imageContentHash(const platform::RGBABitmap& image);
    // At least 8 characters after trimming, of which at least 4 Unicode scalars are letters.
    static bool hasEnoughVisibleText(std::string_view text);
    // Writes the screenshot as "<app>_<local time>.png" and the raw text beside it as ".txt"
    // into "quillora-debug-screenshots" of the Desktop folder, readable by the owner only (they
    // hold another application's content in the clear); nothing when the image cannot be
    // written. Never throws.
    static void writeScreenContextDebugArtifacts(const platform::RGBABitmap& image, std::string_view text,
                                                 std::string_view applicationName);

private:
    static foundation::Task<std::string> run(std::shared_ptr<ScreenshotContextGenerator> self,
                                             FocusedInputSnapshot snapshot, StageCallback onStageChange);
};

}  // namespace quillora
