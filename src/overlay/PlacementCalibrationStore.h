#pragma once

#include "platform/UserDefaults.h"

namespace quillora {

// The per-field ghost-text placement calibrations, kept in the user-defaults domain. No
// calibration is measured yet, so the store is empty: load() reads nothing and every field
// is drawn from its policy alone.
struct PlacementCalibrationStore {
    static PlacementCalibrationStore load(const platform::UserDefaults& defaults);

    bool operator==(const PlacementCalibrationStore&) const = default;
};

}  // namespace quillora
