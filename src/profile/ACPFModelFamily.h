#pragma once

// The model family string a profile records, derived from the model's file name and
// vocabulary size: family() when it gives one, fallbackFamily() otherwise (resolvedFamily()).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::ACPFModelFamily {

// "qwen-v", "gemma-v" or "phi-v" + the size, for the first of these names that the lower-cased
// file name contains; none otherwise.
std::optional<std::string> family(std::string_view modelFileName, int64_t vocabSize);

// The file name without its last extension, lower-cased, every run of characters that are
// neither letters nor numbers made one "-", trimmed of "-" ("model" if nothing is left), then
// "-v" + the size.
std::string fallbackFamily(std::string_view modelFileName, int64_t vocabSize);

// The family a profile of this model records: family(), else fallbackFamily().
std::string resolvedFamily(std::string_view modelFileName, int64_t vocabSize);

}  // namespace quillora::ACPFModelFamily
