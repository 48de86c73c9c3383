#pragma once

#include <optional>
#include <string>

#include "core/SuggestionContextMode.h"
#include "core/SuggestionWordCountPreset.h"
#include "foundation/JsonDecoding.h"

namespace quillora {

// Per-application overrides of the suggestion settings, keyed by bundle identifier. An absent
// override leaves the global setting in force.
//
// JSON form: an object whose keys are the field names. "bundleIdentifier", "displayName",
// "isAutocompleteEnabled" and "customInstructions" are required; the four overrides are
// written only when present and read as absent when missing or null. The two enumerations
// are written as their raw strings, the flags as JSON Booleans.
struct ApplicationProfileRule {
    // The profile's identity.
    std::string bundleIdentifier{};
    std::string displayName{};
    // False switches autocomplete off in the application; true switches it on there even
    // when the compatibility catalogue disables the application by default.
    bool isAutocompleteEnabled = true;
    // Replaces the selected length preset in the application.
    std::optional<SuggestionWordCountPreset> wordCountPresetOverride{};
    // The writing mode in the application, ahead of the global override and of detection.
    std::optional<SuggestionContextMode> contextModeOverride{};
    // Added to the prompt in the application (the settings store cleans and caps it).
    std::string customInstructions{};
    // Replaces the global autocorrection switch in the application.
    std::optional<bool> autocorrectEnabledOverride{};
    // Replaces the global emoji-suggestion switch in the application.
    std::optional<bool> emojiSuggestionsEnabledOverride{};

    const std::string& id() const { return bundleIdentifier; }

    foundation::Json toJson() const;
    // Throws foundation::JsonDecodingError for a missing required key, a value of another
    // type, or an enumeration string that names no case.
    static ApplicationProfileRule fromJson(const foundation::Json& object);

    bool operator==(const ApplicationProfileRule&) const = default;
};

}  // namespace quillora
