#include "focus/FocusPollBackoff.h"

#include <array>

namespace quillora {

std::int64_t FocusPollBackoff::intervalMultiplier(bool isOnBattery, std::int64_t idleCaptureCount)
{
    struct Step {
        std::int64_t fromCount;
        std::int64_t multiplier;
    };
    static constexpr std::array<Step, 3> battery = {{{16, 10}, {7, 6}, {3, 3}}};
    static constexpr std::array<Step, 3> mains = {{{30, 10}, {12, 6}, {5, 3}}};
    for (const Step& step : isOnBattery ? battery : mains) {
        if (idleCaptureCount >= step.fromCount) {
            return step.multiplier;
        }
    }
    return 1;
}

}  // namespace quillora
