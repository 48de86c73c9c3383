#include "overlay/PlacementProbeResult.h"

#include <algorithm>
#include <cmath>

#include "overlay/PlacementCalibrationStore.h"

namespace quillora {

PlacementProbeResult PlacementProbeResult::make(double baseFontSize, double bestFontSize, double verticalOffset,
                                                double mismatch)
{
    using Store = PlacementCalibrationStore;
    const double sizeFactor = baseFontSize >= 1 ? bestFontSize / baseFontSize : bestFontSize;
    const double confidence = std::max(1 - mismatch, 0.0);
    return {
        .baseFontSize = baseFontSize,
        .bestFontSize = bestFontSize,
        .sizeFactor = sizeFactor,
        .verticalOffset = verticalOffset,
        .mismatch = mismatch,
        .confidence = confidence,
        .isReliable = confidence >= reliabilityThreshold && sizeFactor >= Store::minimumSizeFactor &&
                      sizeFactor <= Store::maximumSizeFactor && std::abs(verticalOffset) <= Store::maximumOffset,
    };
}

}  // namespace quillora
