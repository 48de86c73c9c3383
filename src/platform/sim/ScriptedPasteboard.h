#pragma once

#include "platform/Pasteboard.h"

#include <map>

namespace quillora::platform {

// A pasteboard whose contents the test sets; every change moves the change count.
class ScriptedPasteboard final : public Pasteboard {
public:
    struct Contents {
        std::vector<std::string> types;
        std::optional<std::string> plainText;
        std::optional<PasteboardImage> image;
        std::vector<std::string> filePaths;
    };

    void setContents(Contents contents)
    {
        contents_ = std::move(contents);
        ++changeCount_;
    }
    void clearContents() { setContents({}); }
    // What imageOfFile reads for a path; paths not set hold no image.
    void setImageFile(const std::string& path, PasteboardImage image) { imageFiles_[path] = std::move(image); }

    int64_t changeCount() const override { return changeCount_; }
    std::vector<std::string> types() const override { return contents_.types; }
    std::optional<std::string> plainText() const override { return contents_.plainText; }
    std::optional<PasteboardImage> image() const override { return contents_.image; }
    std::vector<std::string> filePaths() const override { return contents_.filePaths; }
    std::optional<PasteboardImage> imageOfFile(const std::string& path) const override
    {
        const auto found = imageFiles_.find(path);
        return found == imageFiles_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    Contents contents_;
    int64_t changeCount_ = 0;
    std::map<std::string, PasteboardImage> imageFiles_;
};

}  // namespace quillora::platform
