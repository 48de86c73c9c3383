#pragma once

#include <cstdint>

namespace quillora {

// How far focus polling stretches its period while polls keep finding the same snapshot.
struct FocusPollBackoff {
    // Consecutive polls that found an unchanged snapshot; the tracker keeps it within 0 to 60.
    std::int64_t idleCaptureCount = 0;

    bool operator==(const FocusPollBackoff&) const = default;

    // The factor of the base polling interval: 1, then 3, 6 and 10 from 3, 7 and 16 idle polls
    // on battery, from 5, 12 and 30 on mains power.
    static std::int64_t intervalMultiplier(bool isOnBattery, std::int64_t idleCaptureCount);
};

}  // namespace quillora
