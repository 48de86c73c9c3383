#pragma once

#include <string>
#include <vector>

#include "core/WritingHistoryQuery.h"
#include "personalization/WritingHistorySample.h"

namespace quillora {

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
