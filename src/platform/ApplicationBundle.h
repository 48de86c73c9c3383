#pragma once

#include <optional>
#include <string>

namespace quillora::platform {

// What the application's bundle tells about it: on the original platform the entries of the
// bundle's information dictionary.
struct ApplicationBundle {
    // The bundle's name (the entry CFBundleName); none when it has none.
    std::optional<std::string> name;

    bool operator==(const ApplicationBundle&) const = default;

    // The running application's bundle.
    static ApplicationBundle main() { return {"Quillora"}; }
};

}  // namespace quillora::platform
