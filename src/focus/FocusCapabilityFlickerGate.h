#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// Damps the loss of the field for a poll or two: snapshots without a field, right after one
// with a field in the same application, are held until requiredConsecutiveDropoutReads of
// them came in a row. A snapshot without a field in another application always passes.
struct FocusCapabilityFlickerGate {
    std::int64_t requiredConsecutiveDropoutReads = 0;
    // The bundle identifier of the last snapshot that had a field context.
    std::optional<std::string> lastContextAppIdentity;
    std::int64_t consecutiveDropoutReads = 0;

    bool operator==(const FocusCapabilityFlickerGate&) const = default;

    // Takes the next snapshot's field presence and bundle identifier; true when the snapshot
    // should be ignored and the previous focus state held.
    bool observe(bool hasFieldContext, const std::optional<std::string>& bundleIdentifier);
};

}  // namespace quillora
