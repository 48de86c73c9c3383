#pragma once

#include <string>
#include <vector>

#include "local_models/RuntimeHardwareProfile.h"

namespace quillora {

// The catalogue model recommended for a machine, with the title and reason shown for it.
struct RuntimeModelRecommendation {
    std::string filename;
    std::string title;
    std::string reason;

    bool operator==(const RuntimeModelRecommendation&) const = default;

    static RuntimeModelRecommendation recommended(const RuntimeHardwareProfile& profile);
};

// The catalogue's five file names in the order the runtime prefers them on this machine: the
// recommended one first, then the others in a fixed order (2B, 0.8B, 4B, E2B, E4B).
std::vector<std::string> preferredModelOrder(const RuntimeHardwareProfile& profile);

}  // namespace quillora
