#include "core/ApplicationProfileRule.h"

namespace quillora {

namespace {

// The case named by an optional raw-string key; a string that names no case is an error,
// not an absent override.
template <typename E>
std::optional<E> optionalCase(const foundation::Json& object, std::string_view key)
{
    const std::optional<std::string> rawValue = foundation::optionalString(object, key);
    if (!rawValue) {
        return std::nullopt;
    }
    const std::optional<E> value = fromRawValue<E>(*rawValue);
    if (!value) {
        throw foundation::JsonDecodingError(std::string(key), "Key \"" + std::string(key) + "\" names no known value.");
    }
    return value;
}

}  // namespace

foundation::Json ApplicationProfileRule::toJson() const
{
    foundation::Json object = {
        {"bundleIdentifier", bundleIdentifier},
        {"displayName", displayName},
        {"isAutocompleteEnabled", isAutocompleteEnabled},
        {"customInstructions", customInstructions},
    };
    if (wordCountPresetOverride) {
        object["wordCountPresetOverride"] = std::string(toRawValue(*wordCountPresetOverride));
    }
    if (contextModeOverride) {
        object["contextModeOverride"] = std::string(toRawValue(*contextModeOverride));
    }
    if (autocorrectEnabledOverride) {
        object["autocorrectEnabledOverride"] = *autocorrectEnabledOverride;
    }
    if (emojiSuggestionsEnabledOverride) {
        object["emojiSuggestionsEnabledOverride"] = *emojiSuggestionsEnabledOverride;
    }
    return object;
}

ApplicationProfileRule ApplicationProfileRule::fromJson(const foundation::Json& object)
{
    return {
        foundation::requireString(object, "bundleIdentifier"),
        foundation::requireString(object, "displayName"),
        foundation::requireBool(object, "isAutocompleteEnabled"),
        optionalCase<SuggestionWordCountPreset>(object, "wordCountPresetOverride"),
        optionalCase<SuggestionContextMode>(object, "contextModeOverride"),
        foundation::requireString(object, "customInstructions"),
        foundation::optionalBool(object, "autocorrectEnabledOverride"),
        foundation::optionalBool(object, "emojiSuggestionsEnabledOverride"),
    };
}

}  // namespace quillora
