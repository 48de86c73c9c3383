#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// How much memory a catalogue model needs while it is active.
struct RuntimeModelMemoryEstimate {
    // A closed range of megabytes.
    struct Range {
        int64_t lowerBound = 0;
        int64_t upperBound = 0;

        bool operator==(const Range&) const = default;
    };

    // Megabytes the app and the runtime use while the model is active.
    Range activeMemoryRangeMegabytes;
    int64_t recommendedSystemMemoryGigabytes = 0;
    std::string note;

    bool operator==(const RuntimeModelMemoryEstimate&) const = default;
};

}  // namespace quillora
