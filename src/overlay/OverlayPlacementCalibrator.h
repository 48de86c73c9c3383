#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "context/WindowScreenshotService.h"
#include "foundation/Task.h"
#include "overlay/PlacementCalibrationStore.h"

namespace quillora {

// Measures from screen crops where a field's text really sits and how large it is drawn, so
// that later ghost text in the field can be nudged and scaled to match. This form holds its
// state and measures nothing yet. Main thread only.
class OverlayPlacementCalibrator {
public:
    OverlayPlacementCalibrator(WindowScreenshotService screenshotService, std::function<bool()> hasScreenRecording,
                               PlacementCalibrationStore store)
        : screenshotService(screenshotService), hasScreenRecording(std::move(hasScreenRecording)), store(store)
    {
    }

    // Captures the calibration crops.
    WindowScreenshotService screenshotService;
    // Whether Screen Recording is granted, asked at each calibration; calibration needs it.
    std::function<bool()> hasScreenRecording;
    PlacementCalibrationStore store;
    // The focus-change sequences for which a calibration was started; only grows.
    std::set<uint64_t> measuredFocusSequences{};
    // The running calibration, if any.
    std::optional<foundation::Task<void>> inFlight{};
};

}  // namespace quillora
