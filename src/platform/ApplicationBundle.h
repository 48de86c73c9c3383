#pragma once

#include <optional>
#include <string>

namespace quillora::platform {

// What the running application says about itself, for the names derived from it (the
// folder of its local runtime and models).
struct ApplicationBundle {
    // The application's name; none when it has none (users of it then take a fixed name).
    std::optional<std::string> name;

    bool operator==(const ApplicationBundle&) const = default;

    // The running application's bundle.
    static ApplicationBundle main() { return {"Quillora"}; }
};

}  // namespace quillora::platform
