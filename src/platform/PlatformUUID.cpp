#include "platform/PlatformUUID.h"

#include <algorithm>

#include "foundation/Files.h"
#include "foundation/Text.h"

namespace quillora::platform {

std::optional<std::string> platformUUIDString(const std::filesystem::path& machineIdFile)
{
    std::string contents;
    try {
        contents = std::string(foundation::asChars(foundation::files::readFile(machineIdFile)));
    } catch (const foundation::files::FileError&) {
        return std::nullopt;
    }
    std::string identifier = foundation::text::trim(contents);
    const bool wellFormed = identifier.size() == 32 && std::all_of(identifier.begin(), identifier.end(), [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                            });
    if (!wellFormed || identifier == std::string(32, '0')) {
        return std::nullopt;
    }
    return identifier;
}

}  // namespace quillora::platform
