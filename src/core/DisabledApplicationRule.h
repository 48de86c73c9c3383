#pragma once

#include <string>

#include "foundation/JsonDecoding.h"

namespace quillora {

// An application in which autocomplete is switched off. Stored in a JSON list whose
// objects have the keys "bundleIdentifier" and "displayName", both required.
struct DisabledApplicationRule {
    // The application's bundle identifier; the rule's identity.
    std::string bundleIdentifier{};
    // What the settings window shows.
    std::string displayName{};

    const std::string& id() const { return bundleIdentifier; }

    foundation::Json toJson() const;
    // Throws foundation::JsonDecodingError for a missing key or a value of another type.
    static DisabledApplicationRule fromJson(const foundation::Json& object);

    bool operator==(const DisabledApplicationRule&) const = default;
};

}  // namespace quillora
