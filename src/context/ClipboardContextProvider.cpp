#include "context/ClipboardContextProvider.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "text/ContextTextSanitizer.h"
#include "text/SecretRedaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

namespace quillora {

namespace text = foundation::text;

namespace {

// The image types tried for a description, in order, with the names used in it.
constexpr std::array<std::pair<const char*, const char*>, 5> kImageTypes{{
    {"public.png", "PNG"},
    {"public.jpeg", "JPEG"},
    {"public.tiff", "TIFF"},
    {"com.compuserve.gif", "GIF"},
    {"public.heic", "HEIC"},
}};

// File extensions whose data types are images.
constexpr std::array<std::string_view, 20> kImageExtensions{
    "png",  "jpg", "jpeg", "jpe", "tif", "tiff", "gif", "heic", "heif", "bmp",
    "webp", "ico", "icns", "svg", "jp2", "psd",  "tga", "exr",  "avif", "dng",
};

bool contains(const std::vector<std::string>& values, std::string_view value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A password manager's copy, or one its owner marked as not to be kept.
bool isConcealed(const std::vector<std::string>& types)
{
    return contains(types, platform::Pasteboard::concealedType) || contains(types, platform::Pasteboard::transientType);
}

// Secrets are replaced before clipboard text leaves the provider, whatever the caller does next.
std::string withoutSecrets(std::string content)
{
    return containsSensitiveContent(content) ? redactingSecrets(content, kPromptCredentialPlaceholder)
                                             : std::move(content);
}

// The bitmap of at least 1 by 1 pixel with the largest area (the first of equal areas).
const platform::PasteboardBitmap* largestBitmap(const platform::PasteboardImage& image)
{
    const platform::PasteboardBitmap* largest = nullptr;
    for (const platform::PasteboardBitmap& bitmap : image.representations) {
        if (bitmap.pixelsWide >= 1 && bitmap.pixelsHigh >= 1 &&
            (largest == nullptr || bitmap.pixelsWide * bitmap.pixelsHigh > largest->pixelsWide * largest->pixelsHigh)) {
            largest = &bitmap;
        }
    }
    return largest;
}

// The copied pixels (straight alpha) as a bitmap with premultiplied alpha; none when the
// pixels do not fill the stated size.
std::optional<platform::RGBABitmap> premultipliedBitmap(const platform::PasteboardBitmap& bitmap)
{
    std::optional<platform::RGBABitmap> image = platform::RGBABitmap::make(bitmap.pixelsWide, bitmap.pixelsHigh);
    if (!image || image->bytes.size() != bitmap.rgba.size()) {
        return std::nullopt;
    }
    for (size_t offset = 0; offset < bitmap.rgba.size(); offset += 4) {
        const unsigned alpha = bitmap.rgba[offset + 3];
        for (size_t channel = 0; channel < 3; ++channel) {
            image->bytes[offset + channel] = static_cast<uint8_t>((bitmap.rgba[offset + channel] * alpha + 127) / 255);
        }
        image->bytes[offset + 3] = static_cast<uint8_t>(alpha);
    }
    return image;
}

}  // namespace

ClipboardContextProvider::ImageTextRecognizer ClipboardContextProvider::imageTextRecognizer(
    ScreenTextExtractor extractor)
{
    return [extractor = std::move(extractor)](platform::PasteboardBitmap bitmap) {
        return extractText(extractor, std::move(bitmap));
    };
}

foundation::Task<std::optional<std::string>> ClipboardContextProvider::extractText(ScreenTextExtractor extractor,
                                                                                   platform::PasteboardBitmap bitmap)
{
    std::optional<platform::RGBABitmap> image = premultipliedBitmap(bitmap);
    if (!image) {
        co_return std::nullopt;
    }
    std::optional<std::string> text;
    try {
        text = co_await extractor.recognizeText(std::move(*image), std::nullopt);
    } catch (const ScreenTextExtractionError&) {
    }
    co_return text;
}

ClipboardContextProvider::ClipboardContextProvider(platform::Pasteboard& pasteboard, ImageTextRecognizer recognizer)
    : pasteboard_(pasteboard), recognizer_(std::move(recognizer))
{
}

int64_t ClipboardContextProvider::changeCount() const
{
    foundation::assertMainThread();
    return pasteboard_.changeCount();
}

std::optional<std::string> ClipboardContextProvider::currentContext()
{
    foundation::assertMainThread();
    if (isConcealed(pasteboard_.types())) {
        return std::nullopt;
    }
    if (const std::optional<std::string> copied = pasteboard_.plainText()) {
        std::string trimmed = text::trim(*copied);
        if (!trimmed.empty()) {
            return withoutSecrets(std::move(trimmed));
        }
    }
    return imageContext();
}

std::optional<std::string> ClipboardContextProvider::imageContext()
{
    const int64_t count = pasteboard_.changeCount();
    if (cache_->imageChangeCount == count && cache_->imageText) {
        return cache_->imageText;
    }
    const std::optional<platform::PasteboardImage> image = pasteboard_.image();
    if (!image) {
        return imageFileContext();
    }
    const platform::PasteboardBitmap* bitmap = largestBitmap(*image);
    startRecognition(bitmap ? std::optional(*bitmap) : std::nullopt, count);

    const std::vector<std::string> types = pasteboard_.types();
    std::optional<std::string> typeName;
    for (const auto& [type, name] : kImageTypes) {
        if (contains(types, type)) {
            typeName = name;
            break;
        }
    }
    return imageDescription(*image, typeName);
}

void ClipboardContextProvider::startRecognition(std::optional<platform::PasteboardBitmap> bitmap, int64_t count)
{
    // One recognition per pasteboard change; an image without a bitmap is not tried again.
    if (cache_->imageChangeCount == count) {
        return;
    }
    cache_->imageChangeCount = count;
    cache_->imageText.reset();
    if (imageRecognitionTask_) {
        imageRecognitionTask_->cancel();
        imageRecognitionTask_.reset();
    }
    if (!bitmap || !recognizer_) {
        return;
    }
    imageRecognitionTask_ = recognize(cache_, &pasteboard_, recognizer_, std::move(*bitmap), count);
}

foundation::Task<> ClipboardContextProvider::recognize(std::weak_ptr<Cache> weakCache, platform::Pasteboard* pasteboard,
                                                       ImageTextRecognizer recognizer,
                                                       platform::PasteboardBitmap bitmap, int64_t changeCount)
{
    std::optional<std::string> cleaned;
    try {
        if (const std::optional<std::string> recognized = co_await recognizer(std::move(bitmap))) {
            std::string sanitized = sanitizedContextText(*recognized, maxRecognizedCharacters);
            if (!sanitized.empty()) {
                cleaned = std::move(sanitized);
            }
        }
    } catch (...) {
        // A failed or cancelled recognition has no text.
    }
    // A result for an older pasteboard change, or for a provider that is gone, is dropped.
    const std::shared_ptr<Cache> cache = weakCache.lock();
    if (cache && pasteboard->changeCount() == changeCount) {
        cache->imageText = std::move(cleaned);
    }
}

std::optional<std::string> ClipboardContextProvider::imageFileContext() const
{
    for (const std::string& path : pasteboard_.filePaths()) {
        const std::filesystem::path file(path);
        std::string extension = file.extension().string();
        if (!extension.empty()) {
            extension.erase(0, 1);
        }
        const std::string lowered = text::lowercased(extension);
        if (std::find(kImageExtensions.begin(), kImageExtensions.end(), lowered) == kImageExtensions.end()) {
            continue;
        }
        const std::optional<std::string> typeName = extension.empty() ? std::nullopt
                                                                      : std::optional(text::uppercased(extension));
        const std::optional<platform::PasteboardImage> image = pasteboard_.imageOfFile(path);
        const std::string head = image ? imageDescription(*image, typeName) : "Image file";
        return head + ": " + file.filename().string();
    }
    return std::nullopt;
}

std::string ClipboardContextProvider::imageDescription(const platform::PasteboardImage& image,
                                                       const std::optional<std::string>& typeName)
{
    std::optional<std::string> size;
    if (const platform::PasteboardBitmap* largest = largestBitmap(image); largest != nullptr) {
        size = std::to_string(largest->pixelsWide) + "x" + std::to_string(largest->pixelsHigh) + " px";
    } else {
        const long width = std::lround(image.pointWidth);
        const long height = std::lround(image.pointHeight);
        if (width >= 1 && height >= 1) {
            size = std::to_string(width) + "x" + std::to_string(height) + " pt";
        }
    }
    std::string parts;
    for (const std::optional<std::string>& part : {typeName, size}) {
        if (part) {
            parts += parts.empty() ? *part : ", " + *part;
        }
    }
    return parts.empty() ? "Image" : "Image (" + parts + ")";
}

}  // namespace quillora
