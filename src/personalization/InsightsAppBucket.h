#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// Accepted text in one application.
struct InsightsAppBucket {
    // Never empty.
    std::string bundleIdentifier{};
    int64_t wordsAccepted = 0;
    // Characters of accepted text.
    int64_t keystrokesSaved = 0;

    bool operator==(const InsightsAppBucket&) const = default;
};

}  // namespace quillora
