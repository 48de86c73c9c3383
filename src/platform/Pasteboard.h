#pragma once

#include "platform/SharedService.h"

#include <cstdint>
#include <optional>
#include <string>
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

// The general pasteboard, read only.
//
// Contract: main thread only. Types are uniform type identifiers ("public.utf8-plain-text",
// "public.png", "public.jpeg", "public.tiff", "com.compuserve.gif", "public.heic"); content
// that a password manager marks as secret or short-lived carries concealedType or
// transientType. The change count grows whenever the contents change.
class Pasteboard {
public:
    using Install = SharedService<Pasteboard>::Scope;

    static constexpr const char* concealedType = "org.nspasteboard.ConcealedType";
    static constexpr const char* transientType = "org.nspasteboard.TransientType";

    Pasteboard() = default;
    virtual ~Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The installed pasteboard, else the desktop's clipboard.
    static Pasteboard& general();

    virtual int64_t changeCount() const = 0;
    virtual std::vector<std::string> types() const = 0;
    // The plain text, when there is some.
    virtual std::optional<std::string> plainText() const = 0;
    // The image that can be made of the contents, when one can.
    virtual std::optional<PasteboardImage> image() const = 0;
    // The local files that the contents name, as absolute paths, in order.
    virtual std::vector<std::string> filePaths() const = 0;
    // The image read from a copied file, when it holds one.
    virtual std::optional<PasteboardImage> imageOfFile(const std::string& path) const = 0;
};

}  // namespace quillora::platform
