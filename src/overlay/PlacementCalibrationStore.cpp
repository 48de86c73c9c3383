#include "overlay/PlacementCalibrationStore.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

using Sample = PlacementCalibrationStore::Sample;
using Store = PlacementCalibrationStore;

double clampedOffset(double offset) { return std::clamp(offset, Store::minimumOffset, Store::maximumOffset); }

double clampedSizeFactor(double factor)
{
    return std::clamp(factor, Store::minimumSizeFactor, Store::maximumSizeFactor);
}

// The numbers of a persisted entry; empty when it is missing, not a dictionary, or holds a
// value that is not a number.
std::map<std::string, double, std::less<>> numbers(const platform::UserDefaults& defaults, std::string_view key)
{
    std::map<std::string, double, std::less<>> found;
    const std::optional<platform::UserDefaultsDictionary> dictionary = defaults.dictionaryValue(key);
    if (!dictionary) {
        return found;
    }
    for (const auto& [storageKey, value] : *dictionary) {
        const std::optional<double> number = value.doubleValue();
        if (!number) {
            return {};
        }
        found.emplace(storageKey, *number);
    }
    return found;
}

const Sample* applied(const Store& store, std::string_view key)
{
    const auto found = store.samples.find(key);
    return found != store.samples.end() && found->second.isApplied ? &found->second : nullptr;
}

}  // namespace

PlacementCalibrationStore PlacementCalibrationStore::load(const platform::UserDefaults& defaults)
{
    const auto offsets = numbers(defaults, offsetsKey);
    const auto sizeFactors = numbers(defaults, sizeFactorsKey);
    PlacementCalibrationStore store;
    const auto add = [&store](const std::string& key, double offset, double factor) {
        store.samples.insert_or_assign(key,
                                       Sample{clampedOffset(offset), clampedOffset(offset), clampedSizeFactor(factor),
                                              clampedSizeFactor(factor), loadedConsistentCount, true});
    };
    for (const auto& [key, offset] : offsets) {
        const auto factor = sizeFactors.find(key);
        add(key, offset, factor == sizeFactors.end() ? 1.0 : factor->second);
    }
    for (const auto& [key, factor] : sizeFactors) {
        if (!offsets.contains(key)) {
            add(key, 0.0, factor);
        }
    }
    return store;
}

void PlacementCalibrationStore::save(platform::UserDefaults& defaults) const
{
    platform::UserDefaultsDictionary offsets;
    platform::UserDefaultsDictionary sizeFactors;
    for (const auto& [key, sample] : samples) {
        if (sample.isApplied) {
            offsets.insert_or_assign(key, sample.smoothedOffset);
            sizeFactors.insert_or_assign(key, sample.smoothedSizeFactor);
        }
    }
    defaults.set(offsetsKey, std::move(offsets));
    defaults.set(sizeFactorsKey, std::move(sizeFactors));
}

std::string PlacementCalibrationStore::storageKey(std::string_view bundleIdentifier,
                                                  std::optional<std::string_view> fieldKey)
{
    std::string key(bundleIdentifier);
    if (fieldKey && !fieldKey->empty()) {
        key.append("|").append(*fieldKey);
    }
    return key;
}

std::optional<std::string_view> PlacementCalibrationStore::fieldKey(const FocusedInputContext& context)
{
    return context.webContext ? std::optional<std::string_view>(context.webContext->domain) : std::nullopt;
}

std::optional<Sample> PlacementCalibrationStore::appliedSample(std::string_view bundleIdentifier,
                                                               std::optional<std::string_view> fieldKey) const
{
    if (fieldKey && !fieldKey->empty()) {
        if (const Sample* sample = applied(*this, storageKey(bundleIdentifier, fieldKey))) {
            return *sample;
        }
    }
    if (const Sample* sample = applied(*this, bundleIdentifier)) {
        return *sample;
    }
    return std::nullopt;
}

void PlacementCalibrationStore::recordMeasurement(double offset, double sizeFactor, const std::string& key)
{
    const double measuredOffset = clampedOffset(offset);
    const double measuredFactor = clampedSizeFactor(sizeFactor);
    Sample next{measuredOffset, measuredOffset, measuredFactor, measuredFactor, 1, false};
    if (const auto found = samples.find(key); found != samples.end()) {
        const Sample& previous = found->second;
        if (std::abs(measuredOffset - previous.lastOffset) <= offsetTolerance &&
            std::abs(measuredFactor - previous.lastSizeFactor) <= sizeFactorTolerance) {
            next.smoothedOffset =
                clampedOffset(previous.smoothedOffset + (measuredOffset - previous.smoothedOffset) * smoothingWeight);
            next.smoothedSizeFactor = clampedSizeFactor(
                previous.smoothedSizeFactor + (measuredFactor - previous.smoothedSizeFactor) * smoothingWeight);
            next.consistentCount = previous.consistentCount + 1;
            next.isApplied = next.consistentCount > 1;
        }
    }
    samples.insert_or_assign(key, next);
}

}  // namespace quillora
