#include "platform/sim/ScriptedPasteboard.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace quillora::platform {

namespace {

constexpr std::array<std::string_view, 5> imageTypes{Pasteboard::pngType, Pasteboard::jpegType, Pasteboard::tiffType,
                                                     Pasteboard::gifType, Pasteboard::heicType};
constexpr std::string_view imagePrefix = "scripted-image:";
constexpr std::string_view filePrefix = "file://";

bool isImageType(std::string_view type) { return std::ranges::find(imageTypes, type) != imageTypes.end(); }

bool isUnreserved(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') ||
           std::string_view("-._~/").find(character) != std::string_view::npos;
}

std::string fileURL(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url(filePrefix);
    for (const char character : path) {
        if (isUnreserved(character)) {
            url += character;
            continue;
        }
        const auto byte = static_cast<unsigned char>(character);
        url += '%';
        url += hex[byte >> 4];
        url += hex[byte & 0xF];
    }
    return url;
}

std::optional<std::string> pathOfFileURL(std::string_view url)
{
    if (!url.starts_with(filePrefix)) {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t index = filePrefix.size(); index < url.size(); ++index) {
        if (url[index] != '%') {
            path += url[index];
            continue;
        }
        unsigned value = 0;
        const char* first = url.data() + index + 1;
        if (index + 2 >= url.size() || std::from_chars(first, first + 2, value, 16).ptr != first + 2) {
            return std::nullopt;
        }
        path += static_cast<char>(value);
        index += 2;
    }
    if (!path.starts_with('/')) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

void ScriptedPasteboard::setContents(Contents contents)
{
    std::vector<PasteboardItem> items;
    std::vector<std::string> types = std::move(contents.types);
    if (contents.plainText && std::ranges::find(types, plainTextType) == types.end()) {
        types.emplace_back(plainTextType);
    }
    if (contents.image && std::ranges::none_of(types, isImageType)) {
        types.emplace_back(tiffType);
    }
    std::optional<foundation::Bytes> image;
    if (contents.image) {
        image = storeImage(std::move(*contents.image));
    }
    PasteboardItem item;
    for (const std::string& type : types) {
        foundation::Bytes bytes;
        if (type == plainTextType && contents.plainText) {
            bytes = foundation::utf8Bytes(*contents.plainText);
        } else if (isImageType(type) && image) {
            bytes = *image;
        }
        item.emplace(type, std::move(bytes));
    }
    if (!item.empty()) {
        items.push_back(std::move(item));
    }
    for (const std::string& path : contents.filePaths) {
        items.push_back(PasteboardItem{{fileURLType, foundation::utf8Bytes(fileURL(path))}});
    }
    items_ = std::move(items);
    ++changeCount_;
}

std::vector<std::string> ScriptedPasteboard::types() const
{
    std::vector<std::string> types;
    for (const PasteboardItem& item : items_) {
        for (const auto& entry : item) {
            if (std::ranges::find(types, entry.first) == types.end()) {
                types.push_back(entry.first);
            }
        }
    }
    return types;
}

std::optional<PasteboardImage> ScriptedPasteboard::image() const
{
    for (const PasteboardItem& item : items_) {
        for (const std::string_view type : imageTypes) {
            const auto found = item.find(type);
            if (found == item.end()) {
                continue;
            }
            const std::string_view bytes = foundation::asChars(found->second);
            std::size_t index = 0;
            const char* first = bytes.data() + imagePrefix.size();
            if (bytes.starts_with(imagePrefix) &&
                std::from_chars(first, bytes.data() + bytes.size(), index).ptr == bytes.data() + bytes.size() &&
                index < images_.size()) {
                return images_[index];
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> ScriptedPasteboard::filePaths() const
{
    std::vector<std::string> paths;
    for (const PasteboardItem& item : items_) {
        if (const auto found = item.find(fileURLType); found != item.end()) {
            if (auto path = pathOfFileURL(foundation::asChars(found->second))) {
                paths.push_back(std::move(*path));
            }
        }
    }
    return paths;
}

std::optional<PasteboardImage> ScriptedPasteboard::imageOfFile(const std::string& path) const
{
    const auto found = imageFiles_.find(path);
    return found == imageFiles_.end() ? std::nullopt : std::optional(found->second);
}

bool ScriptedPasteboard::clearContents()
{
    if (refusesWrites_) {
        return false;
    }
    items_.clear();
    ++changeCount_;
    return true;
}

bool ScriptedPasteboard::setString(std::string_view string, std::string_view type)
{
    if (refusesWrites_) {
        return false;
    }
    if (items_.empty()) {
        items_.emplace_back();
    }
    items_.front().insert_or_assign(std::string(type), foundation::utf8Bytes(string));
    ++changeCount_;
    return true;
}

bool ScriptedPasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    if (refusesWrites_) {
        return false;
    }
    items_.insert(items_.end(), items.begin(), items.end());
    ++changeCount_;
    return true;
}

foundation::Bytes ScriptedPasteboard::storeImage(PasteboardImage image)
{
    images_.push_back(std::move(image));
    return foundation::utf8Bytes(std::string(imagePrefix) + std::to_string(images_.size() - 1));
}

}  // namespace quillora::platform
