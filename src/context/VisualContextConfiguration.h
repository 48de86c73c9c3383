#pragma once

#include <cstdint>

namespace quillora {

// The tuning values of the screen-context pipeline; the defaults are the application's.
struct VisualContextConfiguration {
    // Reference dimension handed to the window capture with each request.
    int64_t snapshotDimension = 640;
    // Longest side, in pixels, of a screenshot handed to text recognition.
    int64_t maxImageDimension = 1100;
    // Least number of characters, after trimming, that counts as enough visible text.
    int64_t minRecognizedCharacterCount = 8;
    int64_t maxRecognizedLines = 40;
    // Most characters of recognised screen text kept after hygiene.
    int64_t maxRecognizedCharacters = 2000;
    // Most characters of the final excerpt.
    int64_t maxSummaryCharacters = 2000;
    // Seconds between refreshes of a ready session on mains power (on battery: 8).
    double refreshIntervalSeconds = 4.0;

    bool operator==(const VisualContextConfiguration&) const = default;
};

}  // namespace quillora
