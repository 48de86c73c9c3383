#pragma once

// What the local generation of a request must respect: its profile, the text the continuation
// must begin with and the sampling bounds of each profile. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/SuggestionRequest.h"
#include "prompting/LocalGenerationProfile.h"

namespace quillora {

// What the local generation of one request must respect: its profile, and the request's
// sampling values held within the profile's bounds.
struct LocalGenerationPolicy {
    LocalGenerationProfile profile = LocalGenerationProfile::plainContinuation;
    // The n-gram size the continuation may not repeat: 2 for prose, 3 for code and bridges.
    int64_t noRepeatNGramSize = 2;
    // The text the generated continuation must begin with; none when nothing is required.
    std::optional<std::string> requiredPrefix{};
    double temperature = 0;
    int64_t topK = 0;
    double topP = 0;
    double repetitionPenalty = 0;

    bool operator==(const LocalGenerationPolicy&) const = default;
};

// The identifier-like run the text ends with (letters, numbers, "_", "-" and the ASCII
// apostrophe), when it has 2 to 24 characters; none otherwise.
std::optional<std::string> trailingIdentifierToken(std::string_view text);

// What the continuation must begin with: the tail of the caret-word split (the whitespace
// and the partial word) when there is one; otherwise, unless the text before the caret is
// empty or ends in whitespace or an opening bracket, its trailing identifier token.
std::optional<std::string> localRequiredPrefix(const SuggestionRequest& request);

// The field's compatibility policy decides whether the text after the caret may be bridged;
// the profile then bounds the request's sampling values: a bridge or code is sampled
// colder, narrower and with a firmer repetition penalty than prose, whose values pass as
// they are.
LocalGenerationPolicy localGenerationPolicy(const SuggestionRequest& request);

}  // namespace quillora
