#pragma once

#include <optional>
#include <string>

#include "foundation/JsonDecoding.h"
#include "foundation/WallTime.h"

namespace quillora {

// A text the user wrote in a field of another application.
struct WritingHistorySample {
    // Trimmed of whitespace and line breaks at both ends once stored.
    std::string text{};
    // The application in whose field the text was written.
    std::optional<std::string> appBundleIdentifier{};
    // When the text was last recorded.
    foundation::WallTime createdAt{};

    bool operator==(const WritingHistorySample&) const = default;

    // One JSON object; "appBundleIdentifier" is written only when present.
    foundation::Json toJson() const;
    // Strict: throws foundation::JsonDecodingError for a missing "text" or "createdAt" or a
    // value of another type; unknown keys are ignored.
    static WritingHistorySample fromJson(const foundation::Json& object);
};

}  // namespace quillora
