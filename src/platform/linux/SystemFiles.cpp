#include "platform/linux/SystemFiles.h"

#include "foundation/Files.h"
#include "foundation/Text.h"

#include <charconv>

namespace quillora::platform::systemfiles {

std::optional<std::string> readText(const std::filesystem::path& path)
{
    try {
        const foundation::Bytes bytes = foundation::files::readFile(path);
        return foundation::text::trim(foundation::text::decodeUtf8Lossy(bytes));
    } catch (const foundation::files::FileError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& path)
{
    const std::optional<std::string> text = readText(path);
    if (!text) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace quillora::platform::systemfiles
