#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/JsonDecoding.h"
#include "foundation/WallTime.h"

namespace quillora {

// A short text the user accepted from a suggestion, with the application it was accepted in,
// how often and when last. Equality compares every field; identity is `identity()`.
struct LearnedPhrase {
    // Already normalised by the store.
    std::string phrase{};
    std::optional<std::string> bundleIdentifier{};
    std::optional<std::string> applicationName{};
    int64_t count = 0;
    foundation::WallTime lastUsedAt{};

    bool operator==(const LearnedPhrase&) const = default;

    // The bundle identifier (or "global" when there is none), "::" and the phrase, unchanged.
    std::string identity() const;

    // One JSON object; the two optional keys are written only when present.
    foundation::Json toJson() const;
    // Strict: throws foundation::JsonDecodingError for a missing key or a value of another
    // type; a missing or null optional key reads as absent.
    static LearnedPhrase fromJson(const foundation::Json& object);
};

}  // namespace quillora
