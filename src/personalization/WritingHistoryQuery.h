#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "personalization/WritingHistorySample.h"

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

// The sample texts a prompt gets as examples of the user's own writing: the focused
// application's newest samples (half of `maxSamples`, at least 1), then its longest remaining
// ones, then the newest samples of other applications up to `maxSamples`, each text at most
// once; with a preferred language, samples detected in another language are swapped, from
// the last one back, for unchosen samples that fit. Every text is cleaned for prompts and the
// whole cut to `maxCharacters` characters. Samples under 20 characters, before or after
// cleaning, are never chosen. Pure; uses the shared language recogniser.
std::vector<std::string> selectWritingHistorySamples(const std::vector<WritingHistorySample>& entries,
                                                     const WritingHistoryQuery& query);

}  // namespace quillora
