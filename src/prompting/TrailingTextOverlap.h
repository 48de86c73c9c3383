#pragma once

#include <string>
#include <string_view>

namespace quillora {

// The completion cut where it runs into the reference text (the text after the caret):
// compared in a normalised form (lower-cased, whitespace runs as one blank, blanks,
// punctuation, quotes and brackets trimmed from both ends), a completion that the reference
// begins with becomes empty; one that begins with the reference is cut to the reference's
// length; otherwise an overlap of the completion's end with the reference's start is
// removed from the end when it is 4 characters or longer. The completion comes back
// unchanged when either text is blank or no rule applies; a cut result is trimmed of
// whitespace and newlines. Pure; any thread.
std::string trimmingTrailingTextOverlap(std::string_view completion, std::string_view reference);

}  // namespace quillora
