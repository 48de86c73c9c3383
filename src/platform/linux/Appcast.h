#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Bytes.h"

namespace quillora::platform {

// One update of an appcast feed: an RSS item with the update framework's version entries and
// an enclosure.
struct AppcastItem {
    std::string title;
    // The build version ("sparkle:version"), compared with the bundle's "CFBundleVersion".
    std::string version;
    // The version shown to the user ("sparkle:shortVersionString"); the build version when absent.
    std::string shortVersionString;
    std::string enclosureURL;
    std::optional<std::uint64_t> length;
    // The Ed25519 signature of the whole enclosure, base64; none when the item carries none.
    std::optional<std::string> edSignature;
    // The operating system the update is for ("sparkle:os"); none for every system.
    std::optional<std::string> os;

    bool operator==(const AppcastItem&) const = default;
};

// A feed that is not a well-formed RSS document.
class AppcastParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace appcast {

// The items of an appcast document that have an enclosure and a version, in feed order.
// Throws AppcastParseError on text that is not well-formed XML with an <rss> root.
std::vector<AppcastItem> parse(const foundation::Bytes& document);

// Versions compared run by run: runs of digits as numbers, other runs by code points; where
// one version has a run more, the shorter one counts less ("1.2" < "1.2.1", "1.9" < "1.10").
std::strong_ordering compareVersions(std::string_view left, std::string_view right);

// The newest item for Linux (its "sparkle:os" absent or "linux") newer than `currentVersion`;
// none when there is none.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view currentVersion);

}  // namespace appcast

}  // namespace quillora::platform
