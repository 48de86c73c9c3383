#pragma once

#include "context/ScreenTextExtractor.h"
#include "core/ClipboardContextProviding.h"
#include "foundation/Task.h"
#include "platform/Pasteboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillora {

// Turns what the user last copied into a short context text: the plain text; for a copied
// image, its recognised text, or a one-line description while recognition runs or when it
// found nothing; for a copied image file, its description and file name. Recognition runs at
// most once per pasteboard change and never blocks a caller. Content that a password manager
// marks as secret or short-lived gives nothing, and recognised secrets are redacted. Main
// thread only.
class ClipboardContextProvider final : public ClipboardContextProviding {
public:
    // Reads the text of a copied image (at most 1200 pixels on its longest side, 40 lines and
    // 1200 characters); none when recognition fails or finds nothing.
    using ImageTextRecognizer =
        std::function<foundation::Task<std::optional<std::string>>(platform::PasteboardBitmap bitmap)>;

    // Reads copied images with `extractor`, without field text; none when it fails or finds
    // nothing.
    static ImageTextRecognizer imageTextRecognizer(ScreenTextExtractor extractor);

    // Characters of recognised image text kept for prompts.
    static constexpr size_t maxRecognizedCharacters = 1200;

    // Without a recognizer, copied images are only described.
    explicit ClipboardContextProvider(platform::Pasteboard& pasteboard = platform::Pasteboard::general(),
                                      ImageTextRecognizer recognizer = {});

    int64_t changeCount() const override;
    std::optional<std::string> currentContext() override;

    // "Image", or "Image (" + the type name and the size + ")", e.g. "Image (PNG, 1200x800 px)".
    static std::string imageDescription(const platform::PasteboardImage& image,
                                        const std::optional<std::string>& typeName);

    std::optional<int64_t> cachedImageChangeCount() const { return cache_->imageChangeCount; }
    const std::optional<std::string>& cachedImageText() const { return cache_->imageText; }

private:
    // The recognition cache, shared weakly with the running recognition.
    struct Cache {
        std::optional<int64_t> imageChangeCount;
        std::optional<std::string> imageText;
    };

    std::optional<std::string> imageContext();
    std::optional<std::string> imageFileContext() const;
    void startRecognition(std::optional<platform::PasteboardBitmap> bitmap, int64_t changeCount);
    static foundation::Task<std::optional<std::string>> extractText(ScreenTextExtractor extractor,
                                                                    platform::PasteboardBitmap bitmap);
    static foundation::Task<> recognize(std::weak_ptr<Cache> cache, platform::Pasteboard* pasteboard,
                                        ImageTextRecognizer recognizer, platform::PasteboardBitmap bitmap,
                                        int64_t changeCount);

    platform::Pasteboard& pasteboard_;
    ImageTextRecognizer recognizer_;
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
    std::optional<foundation::Task<>> imageRecognitionTask_;
};

}  // namespace quillora
