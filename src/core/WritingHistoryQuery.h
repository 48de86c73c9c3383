#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// Which samples of the user's own writing a prompt asks the writing history for.
struct WritingHistoryQuery {
    // The focused application; its samples are preferred.
    std::optional<std::string> bundleIdentifier{};
    // How many samples to choose.
    int64_t maxSamples = 0;
    // Character budget of all returned samples together.
    int64_t maxCharacters = 0;
    // How many of the focused application's longest remaining samples may follow its newest.
    int64_t longestSameAppSamples = 0;
    // Language code of the text being written; samples in another language are replaced.
    std::optional<std::string> preferredLanguageCode{};

    bool operator==(const WritingHistoryQuery&) const = default;
};

}  // namespace quillora
