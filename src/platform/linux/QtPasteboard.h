#pragma once

#include "foundation/MainExecutor.h"
#include "platform/Pasteboard.h"
#include "platform/linux/X11Clipboard.h"

#include <QMetaObject>

#include <chrono>
#include <memory>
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
//
// A paste of the program's own goes through the X11 clipboard on a thread and a connection of
// its own (X11Clipboard), so that it never holds the main thread for longer than a quarter of a
// second: the contents are taken as their owner offers them, every target (refused when the
// owner does not answer in time), the text is offered in their place, and they come back once
// the pasting application has fetched the text and asked for nothing more for a moment, or a
// while after its last request, or when no request came at all; never when another program
// took the clipboard meanwhile.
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
    bool lendForPaste(std::string_view text) override;
    void returnLoan() override;

    // When a paste's text has been fetched, the contents come back once nothing was asked for
    // this long; a paste that asked but did not fetch the text gets them back this long after
    // its last request, and one that asked nothing this long after the offer.
    static constexpr double fetchedQuietSeconds = 0.1;
    static constexpr double afterRequestSeconds = 1.0;
    static constexpr double unrequestedSeconds = 3.0;
    // How long until the contents a paste borrowed come back, by how its text was asked for, the
    // seconds since it was offered and since the last request for it: 0 or less when due.
    static double restoreWait(const X11Clipboard::Usage& usage, double sinceOffer,
                              std::optional<double> sinceLastRequest);

private:
    // Connects to the clipboard's change signal once a Qt application exists.
    void connectIfNeeded() const;
    // The clipboard of the paste route, opened at the first paste; null without a display.
    X11Clipboard* pasteRoute();
    // The contents now, as the paste route takes them: none when their owner did not answer in
    // time.
    std::optional<X11Clipboard::Contents> takeContents();
    // Puts the contents back when the paste is done, or looks again when it will be.
    void checkLoan();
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

    std::unique_ptr<X11Clipboard> pasteRoute_;
    bool pasteRouteTried_ = false;
    // The contents a paste of the program's own borrowed, while they are to come back.
    struct Loan {
        X11Clipboard::Contents borrowed;
        double lentAt = 0;
        // Whether the clipboard holds the paste's text.
        bool offered = false;
    };
    std::optional<Loan> loan_;
    foundation::TimerHandle loanCheck_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
