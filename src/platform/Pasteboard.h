#pragma once

#include "foundation/Bytes.h"
#include "foundation/MainExecutor.h"
#include "platform/SharedService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// One bitmap representation of a copied image: its pixel size and its pixels as 8-bit RGBA
// rows without padding (empty when the size is 0 by 0).
struct PasteboardBitmap {
    int64_t pixelsWide = 0;
    int64_t pixelsHigh = 0;
    std::vector<uint8_t> rgba;

    bool operator==(const PasteboardBitmap&) const = default;
};

// A copied image: its size in points and its bitmap representations (possibly none).
struct PasteboardImage {
    double pointWidth = 0;
    double pointHeight = 0;
    std::vector<PasteboardBitmap> representations;

    bool operator==(const PasteboardImage&) const = default;
};

// One item of the pasteboard: the bytes of each type it is offered in.
using PasteboardItem = std::map<std::string, foundation::Bytes, std::less<>>;

// The general pasteboard.
//
// Contract: main thread only. The contents are a list of items, each offered in one or more
// types. Types are uniform type identifiers (the constants below); content that a password
// manager marks as secret or short-lived carries concealedType or transientType. The change
// count grows by one with every clear and every write, and whenever another program changes
// the contents.
class Pasteboard {
public:
    using Install = SharedService<Pasteboard>::Scope;

    static constexpr const char* plainTextType = "public.utf8-plain-text";
    static constexpr const char* pngType = "public.png";
    static constexpr const char* jpegType = "public.jpeg";
    static constexpr const char* tiffType = "public.tiff";
    static constexpr const char* gifType = "com.compuserve.gif";
    static constexpr const char* heicType = "public.heic";
    // A "file://" URL naming a local file.
    static constexpr const char* fileURLType = "public.file-url";
    static constexpr const char* concealedType = "org.nspasteboard.ConcealedType";
    static constexpr const char* transientType = "org.nspasteboard.TransientType";

    // How long after the last paste of the program's own the contents it borrowed come back, on a
    // pasteboard that cannot tell when the pasting application has fetched the text.
    static constexpr double pasteRestoreSeconds = 0.12;

    Pasteboard() = default;
    virtual ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The installed pasteboard; throws ServiceNotInstalled when none is (SharedService.h).
    static Pasteboard& general() { return SharedService<Pasteboard>::get("Pasteboard"); }

    virtual int64_t changeCount() const = 0;
    // The items in order.
    virtual std::vector<PasteboardItem> items() const = 0;
    // The types of all items, each once, in the order of the items.
    virtual std::vector<std::string> types() const = 0;
    // The text of the first item offered in the type, when its bytes are UTF-8.
    std::optional<std::string> stringForType(std::string_view type) const;
    // The plain text, when there is some.
    virtual std::optional<std::string> plainText() const = 0;
    // The image that can be made of the contents, when one can.
    virtual std::optional<PasteboardImage> image() const = 0;
    // The local files that the contents name, as absolute paths, in order.
    virtual std::vector<std::string> filePaths() const = 0;
    // The image read from a copied file, when it holds one.
    virtual std::optional<PasteboardImage> imageOfFile(const std::string& path) const = 0;

    // Empties the pasteboard; false when it refused.
    virtual bool clearContents() = 0;
    // Offers a text in a type on the first item (after a clear, a new one); false, with
    // nothing changed, when the pasteboard refused.
    virtual bool setString(std::string_view string, std::string_view type) = 0;
    // Adds items after the present ones; false, with nothing changed, when the pasteboard
    // refused.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;

    // Offers `text` (plain text) for a paste of the program's own in place of the contents, which
    // come back on their own once the paste is done, unless another write replaced the text
    // first: here pasteRestoreSeconds after the last offer; a pasteboard that sees the pasting
    // application fetch the text puts them back after that. Offers in a burst keep the contents
    // from before the first. False, with the contents as they were, when the text cannot be
    // offered. Needs the main executor.
    virtual bool lendForPaste(std::string_view text);
    // Puts the borrowed contents back at once: the paste did not go out.
    virtual void returnLoan();

private:
    // The contents before a paste of the program's own and their restore, while one is pending.
    bool lending_ = false;
    std::vector<PasteboardItem> borrowed_;
    std::optional<foundation::TimerHandle> loanRestore_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
