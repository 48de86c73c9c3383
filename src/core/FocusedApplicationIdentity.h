#pragma once

#include <string>

namespace quillora {

// The frontmost application other than this program.
struct FocusedApplicationIdentity {
    std::string applicationName{};
    std::string bundleIdentifier{};

    bool operator==(const FocusedApplicationIdentity&) const = default;
};

}  // namespace quillora
