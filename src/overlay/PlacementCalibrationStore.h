#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "platform/UserDefaults.h"

namespace quillora {

// The ghost-text placement calibrations of the fields measured so far: per field, the
// smoothed vertical offset and font-size factor of its measurements. Single measurements are
// noisy, so a sample is used (applied) only once two consecutive measurements agree; applied
// samples persist in the user-defaults domain. A plain value, used on the main thread.
struct PlacementCalibrationStore {
    struct Sample {
        // Points, always within -10 ... 10.
        double smoothedOffset = 0;
        // The most recent measured offset, within -10 ... 10.
        double lastOffset = 0;
        // Always within 0.72 ... 1.42.
        double smoothedSizeFactor = 1;
        // The most recent measured factor, within 0.72 ... 1.42.
        double lastSizeFactor = 1;
        // How many consecutive measurements agreed with their predecessor, the first
        // counting as 1.
        int64_t consistentCount = 0;
        // Only applied samples are drawn with and persisted.
        bool isApplied = false;

        bool operator==(const Sample&) const = default;
    };

    static constexpr const char* offsetsKey = "quilloraPlacementCalibrationOffsets";
    static constexpr const char* sizeFactorsKey = "quilloraPlacementCalibrationSizeFactors";
    static constexpr double minimumOffset = -10;
    static constexpr double maximumOffset = 10;
    static constexpr double minimumSizeFactor = 0.72;
    static constexpr double maximumSizeFactor = 1.42;
    static constexpr double offsetTolerance = 2.0;
    static constexpr double sizeFactorTolerance = 0.04;
    static constexpr double smoothingWeight = 0.45;
    static constexpr int64_t loadedConsistentCount = 2;

    // By storage key; no limit and no removal.
    std::map<std::string, Sample, std::less<>> samples{};

    bool operator==(const PlacementCalibrationStore&) const = default;

    // The applied samples kept in `defaults`: each key found in the offsets or the size
    // factors (0 or 1.0 for the one it lacks), clamped, applied with count 2. An entry that
    // is missing, is not a dictionary or holds any value that is not a number counts as
    // empty. Never fails.
    static PlacementCalibrationStore load(const platform::UserDefaults& defaults);

    // Writes both entries, each a dictionary from storage key to the smoothed value of every
    // applied sample: always both, empty when nothing is applied, so a withdrawn sample
    // disappears.
    void save(platform::UserDefaults& defaults) const;

    // The bundle identifier, followed by "|" and the field key when one is given and not
    // empty. The field key is the domain of the field's web context, so web pages are
    // calibrated per application and domain and other fields per application.
    static std::string storageKey(std::string_view bundleIdentifier, std::optional<std::string_view> fieldKey);
    // The field key of a focused field: the domain of its web context, none without one.
    static std::optional<std::string_view> fieldKey(const FocusedInputContext& context);

    // The applied sample of a field: the one under the bundle identifier and a non-empty
    // field key, else the one under the bundle identifier alone; none when neither is
    // applied.
    std::optional<Sample> appliedSample(std::string_view bundleIdentifier,
                                        std::optional<std::string_view> fieldKey) const;

    // Folds one measurement into the sample of `key`, both values clamped first. One that
    // agrees with the sample's last measurement (offsets within 2.0 points and factors within
    // 0.04, inclusive) moves the smoothed values 0.45 of the way toward it and counts up,
    // which applies the sample from the second agreeing measurement on; any other starts the
    // sample over, unapplied.
    void recordMeasurement(double offset, double sizeFactor, const std::string& key);
};

}  // namespace quillora
