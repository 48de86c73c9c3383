#pragma once

#include "platform/Pasteboard.h"

#include <map>

namespace quillora::platform {

// The simulated desktop's pasteboard: items that the test sets as another program's copy
// would, or that the program and the simulated applications write; every clear and every
// write moves the change count by one.
//
// An image is held in the items in this pasteboard's own form (bytes that name the image),
// so that items read and written back keep it; image() reads that form only.
class ScriptedPasteboard final : public Pasteboard {
public:
    // What another program copied: one item offered in `types` (the text in the plain-text
    // type, the image in each image type; the plain-text type and the TIFF type are added
    // when the text or the image come without a type of their own), then one item per file.
    struct Contents {
        std::vector<std::string> types;
        std::optional<std::string> plainText;
        std::optional<PasteboardImage> image;
        std::vector<std::string> filePaths;
    };

    // Replaces the contents; moves the change count by one.
    void setContents(Contents contents);
    // What imageOfFile reads for a path; paths not set hold no image.
    void setImageFile(const std::string& path, PasteboardImage image) { imageFiles_[path] = std::move(image); }
    // While set, every clear and write is refused.
    void setRefusesWrites(bool refuses) { refusesWrites_ = refuses; }

    int64_t changeCount() const override { return changeCount_; }
    std::vector<PasteboardItem> items() const override { return items_; }
    std::vector<std::string> types() const override;
    std::optional<std::string> plainText() const override { return stringForType(plainTextType); }
    std::optional<PasteboardImage> image() const override;
    std::vector<std::string> filePaths() const override;
    std::optional<PasteboardImage> imageOfFile(const std::string& path) const override;

    bool clearContents() override;
    bool setString(std::string_view string, std::string_view type) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    foundation::Bytes storeImage(PasteboardImage image);

    std::vector<PasteboardItem> items_;
    int64_t changeCount_ = 0;
    bool refusesWrites_ = false;
    // Every image set so far; an image's bytes in the items name its index here.
    std::vector<PasteboardImage> images_;
    std::map<std::string, PasteboardImage> imageFiles_;
};

}  // namespace quillora::platform
