#pragma once

// Checks a freshly written profile file, through the reader, for what opening it does not
// check: a record for every id, token byte lengths within the byte blob, every ordinary token
// findable in the trie, strictly ascending special lists, no NaN bias, and (on a sample of
// ids) the stored bytes equal to the vocabulary's.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Bytes.h"
#include "profile/MmapAutocompleteProfile.h"

namespace quillora::ProfileSelfCheck {

// One failed check: its name and what it found. Checks throw it to report their finding.
struct Failure {
    std::string check;
    std::string detail;

    // "[" + check + "] " + detail
    std::string description() const;

    bool operator==(const Failure&) const = default;
};

struct Report {
    std::vector<Failure> failures;  // at most one per check, in check order
    std::vector<std::string> checksRun;  // in the order run

    bool passed() const { return failures.empty(); }

    bool operator==(const Report&) const = default;
};

// The bytes of a token id as the vocabulary the profile was built from gives them; may throw.
using ByteSource = std::function<foundation::Bytes(int64_t)>;

// Runs the checks everyIDHasRecord, bytesBlobBounds, triePresence, specialListsSorted,
// biasOverridesValid and, only when a byte source is given (not empty), bytesRoundTripSampled
// on about `sampleCount` ids spread evenly over the vocabulary. Each check stops at its first
// finding; a check that throws anything else is reported as "unexpected error: " + its text.
// Never throws.
Report run(const MmapAutocompleteProfile& profile, const ByteSource& byteSource, int64_t sampleCount);

}  // namespace quillora::ProfileSelfCheck
