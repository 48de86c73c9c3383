#pragma once

#include <string>

#include "core/ActiveSuggestionSession.h"
#include "core/FocusedInputContext.h"
#include "core/FocusedInputSnapshot.h"
#include "core/SuggestionRequest.h"

namespace quillora::testing {

// A plain text field of one process and focus, with the caret after `precedingText` (the
// selection location in UTF-16 units) and nothing selected.
FocusedInputSnapshot fieldSnapshot(std::string precedingText, std::string trailingText = {});

// The same field as a context of the given generation.
FocusedInputContext fieldContext(std::string precedingText, std::string trailingText = {}, uint64_t generation = 1);

// A request for that field in general writing, with both texts as its prefix and suffix and
// the default budget of 7 tokens.
SuggestionRequest fieldRequest(std::string precedingText, std::string trailingText = {});

// A generated suggestion (no inline assist, no prefix replacement) anchored at `base`.
ActiveSuggestionSession generatedSession(FocusedInputContext base, std::string fullText, int64_t consumed = 0);

}  // namespace quillora::testing
