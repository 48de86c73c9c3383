#pragma once

// Turns a classified vocabulary into the byte image of a profile file. The writer does no
// input or output of its own (write() aside): it validates the input, derives every section
// from the entries, places the sections and returns the bytes. The same input always gives
// the same bytes.

#include <cstdint>
#include <filesystem>

#include "foundation/Bytes.h"
#include "profile/ACPFProfileInput.h"
#include "profile/ACPFWriteError.h"

namespace quillora::ACPFWriter {

inline constexpr int64_t maxTokenBytesLength = 4294967295;
inline constexpr int64_t maxModelFamilyLength = 1024;

// Throws ACPFWriteError for input the format rules out, and std::invalid_argument (message
// starting "ACPFWriter: ") for values beyond the format's 32-bit fields that no vocabulary
// reaches: more than 4294967295 token bytes or trie nodes, a negative display width, or a
// validation string of 4 GiB or more.
foundation::Bytes encode(const ACPFProfileInput& input);

// Encodes the input and replaces the file at `url` in one atomic write: afterwards the file is
// either complete or as it was. Throws what encode throws, or foundation::files::FileError.
void write(const ACPFProfileInput& input, const std::filesystem::path& url);

}  // namespace quillora::ACPFWriter
