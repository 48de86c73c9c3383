#pragma once

namespace quillora {

// The outcome of one rendering probe of a calibration crop: the font size and vertical offset
// whose rendering of the field's text matched the crop best, and how well.
struct PlacementProbeResult {
    // The font size the probe started from.
    double baseFontSize = 0;
    double bestFontSize = 0;
    // bestFontSize ÷ baseFontSize when the base is at least 1, else bestFontSize.
    double sizeFactor = 0;
    // Points; positive moves the text down.
    double verticalOffset = 0;
    // 0 for an identical rendering, larger is worse.
    double mismatch = 0;
    // max(1 - mismatch, 0).
    double confidence = 0;
    // Confidence at least 0.55, the size factor within 0.72 ... 1.42 and the offset within
    // -10 ... 10 (all inclusive).
    bool isReliable = false;

    static constexpr double reliabilityThreshold = 0.55;

    // The result of a probe that found that best size, offset and mismatch.
    static PlacementProbeResult make(double baseFontSize, double bestFontSize, double verticalOffset, double mismatch);

    bool operator==(const PlacementProbeResult&) const = default;
};

}  // namespace quillora
