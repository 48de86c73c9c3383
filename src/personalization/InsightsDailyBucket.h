#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "foundation/WallTime.h"

namespace quillora {

// Accepted text of one calendar day.
struct InsightsDailyBucket {
    // The start of the day in the user's calendar when it was recorded.
    foundation::WallTime dayStart{};
    int64_t wordsAccepted = 0;
    // Characters of accepted text.
    int64_t keystrokesSaved = 0;

    bool operator==(const InsightsDailyBucket&) const = default;
};

}  // namespace quillora

template <>
struct std::hash<quillora::InsightsDailyBucket> {
    std::size_t operator()(const quillora::InsightsDailyBucket& bucket) const noexcept
    {
        std::size_t seed = std::hash<double>{}(bucket.dayStart.timeIntervalSinceReferenceDate());
        for (const int64_t value : {bucket.wordsAccepted, bucket.keystrokesSaved}) {
            seed ^= std::hash<int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
