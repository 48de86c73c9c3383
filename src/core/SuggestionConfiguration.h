#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/SuggestionWordCountPreset.h"

namespace quillora {

// The built-in tuning values. The application builds exactly one, with these values; settings
// override the debounce, poll interval, user name and length preset elsewhere, never here.
struct SuggestionConfiguration {
    // The built-in token limit of one suggestion (requests choose their own).
    int64_t maxPredictionTokens = 7;
    int64_t debounceMilliseconds = 15;
    double temperature = 0.1;
    int64_t topK = 20;
    double topP = 0.7;
    double minP = 0.08;
    double repetitionPenalty = 1.05;
    std::optional<uint32_t> randomSeed{};
    // The most words and characters of text before the caret in a request.
    int64_t maxPrefixWords = 50;
    int64_t maxPrefixCharacters = 1000;
    // The most characters of text after the caret in a request.
    int64_t maxSuffixCharacters = 192;
    std::optional<std::string> defaultUserName{};
    SuggestionWordCountPreset defaultWordCountPreset = SuggestionWordCountPreset::sevenToTwelve;
    int64_t focusPollIntervalMilliseconds = 80;

    bool operator==(const SuggestionConfiguration&) const = default;
};

}  // namespace quillora
