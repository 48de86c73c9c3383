#pragma once

#include "platform/Pasteboard.h"

#include <QMetaObject>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

// The desktop clipboard through Qt. Without a running Qt application it reads as empty and
// refuses writes. The change count grows by one with each clear and each write of ours and
// whenever another program takes the clipboard (counted from the first use). KDE's password
// manager hint ("x-kde-passwordManagerHint" = "secret") stands for the concealed type.
//
// X11 keeps one item with many types: several items are written as one item with their types
// in order (the first item's bytes win for a type that several offer), and read back as one.
//
// Reading another program's clipboard asks that program through the X server and waits for its
// answer: what was read is kept until the clipboard changes (or for 5 s at most), so that the
// reads of every keystroke ask nothing of another program.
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
    bool clearContents() override;
    bool setString(std::string_view string, std::string_view type) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    // Connects to the clipboard's change signal once a Qt application exists.
    void connectIfNeeded() const;
    // Offers `item` as the clipboard's contents, with each type in order; false without a Qt
    // application.
    bool publish(const PasteboardItem& item, const std::vector<std::string>& order);

    // What was read of the clipboard at one change count; each part read at its first use.
    struct Read {
        int64_t changeCount = -1;
        std::chrono::steady_clock::time_point at;
        std::optional<std::vector<PasteboardItem>> items;
        std::optional<std::vector<std::string>> types;
        std::optional<std::optional<std::string>> plainText;
        std::optional<std::optional<PasteboardImage>> image;
        std::optional<std::vector<std::string>> filePaths;
    };
    // The reads of the clipboard as it stands now, begun afresh after a change.
    Read& current() const;

    mutable Read read_;
    mutable bool connected_ = false;
    mutable QMetaObject::Connection connection_;
    mutable int64_t changeCount_ = 0;
    // Set while our own write replaces the contents: its change counts once, here.
    bool writing_ = false;
    // What we offer now, its types in the order they were written; empty once another
    // program took the clipboard (which the change signal tells, also to a reading call).
    mutable PasteboardItem written_;
    mutable std::vector<std::string> writtenOrder_;
};

}  // namespace quillora::platform
