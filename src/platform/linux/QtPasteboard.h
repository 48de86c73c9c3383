#pragma once

#include "platform/Pasteboard.h"

namespace quillora::platform {

// The desktop clipboard through Qt. Without a running Qt application it reads as empty. The
// change count is the clipboard's own count of changes since the first read. KDE's password
// manager hint ("x-kde-passwordManagerHint" = "secret") reads as the concealed type.
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;

    int64_t changeCount() const override;
    std::vector<PasteboardItem> items() const override;
    std::vector<std::string> types() const override;
    std::optional<std::string> plainText() const override;
    std::optional<PasteboardImage> image() const override;
    std::vector<std::string> filePaths() const override;
    std::optional<PasteboardImage> imageOfFile(const std::string& path) const override;
    bool clearContents() override { return false; }
    bool setString(std::string_view, std::string_view) override { return false; }
    bool writeItems(const std::vector<PasteboardItem>&) override { return false; }

private:
    // Connects to the clipboard's change signal once a Qt application exists.
    void connectIfNeeded() const;

    mutable bool connected_ = false;
    mutable int64_t changeCount_ = 0;
};

}  // namespace quillora::platform
