#pragma once

// Turns the vocabulary of a loaded model into a verified autocomplete profile in one
// synchronous run on the caller's thread: probe and classify every token, compute the
// tokenizer digest, encode the profile, write it, map the written file back with the family,
// vocabulary size and digest it must carry, and self-check it. Nothing is kept between runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/WallTime.h"
#include "profile/BuildSummary.h"
#include "profile/ConsoleReporter.h"
#include "profile/MmapAutocompleteProfile.h"
#include "profile/TokenProfileFlags.h"
#include "profile/VocabIntrospecting.h"

namespace quillora::BuildProfile {

inline constexpr int64_t progressInterval = 5000;  // tokens between progress lines
inline constexpr int64_t selfCheckSampleCount = 1024;

// Builds the profile of `source` for `modelFamily`. With `outputURL` the file there is
// replaced atomically and mapped back; without it (a dry run) nothing is written and the
// encoded bytes are opened in memory. Throws the first error of any step: the source's
// error when a token cannot be read, ACPFWriteError, foundation::files::FileError,
// ACPFOpenError, or ACPFCLIError when the self-check finds problems; std::invalid_argument
// for a vocabulary size outside 0 to 2147483647. A file written before a later step fails
// is left in place for the caller.
BuildSummary build(const VocabIntrospecting& source, const std::string& modelFamily,
                   const std::optional<std::filesystem::path>& outputURL, ConsoleReporter& reporter,
                   foundation::WallTime buildTime, const std::string& builderHost);

// Builds the profile of a model into its file beside the model (ACPFProfileLocation), as
// every program that builds one does: under a fresh building name in the same folder first,
// moved into place only once the build and its checks have passed, so that a failed build
// never replaces a good profile and leaves no building file behind (what builds killed earlier
// left behind is removed first, ACPFProfileLocation::removeStaleBuildingFiles). The builder host is this
// machine's name (empty when the system gives none). Throws build()'s errors, and
// foundation::files::FileError when the finished file cannot be moved into place.
BuildSummary buildBesideModel(const VocabIntrospecting& source, const std::string& modelFamily,
                              const std::filesystem::path& modelURL, ConsoleReporter& reporter,
                              foundation::WallTime buildTime);

// Runs the profile self-check with the source's token bytes, reports its result and throws
// ACPFCLIError::selfCheckFailed with every failure it found.
void runSelfCheck(const MmapAutocompleteProfile& profile, const VocabIntrospecting& source, ConsoleReporter& reporter);

// The names of the flags set, in the order "special", "excluded", "stop", "whitespace",
// "newline", "punctuation", "sentenceEnd", "emoji", "chatMarker", "invalidUTF8",
// "wordStart", "wordContinuation"; {"none"} for no flag.
std::vector<std::string> flagNames(TokenProfileFlags flags);

}  // namespace quillora::BuildProfile
