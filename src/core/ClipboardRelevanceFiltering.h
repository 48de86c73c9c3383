#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// Decides whether clipboard text is fresh and related enough to enter a prompt. Main thread
// only.
class ClipboardRelevanceFiltering {
public:
    virtual ~ClipboardRelevanceFiltering() = default;

    // Takes the clipboard context, the pasteboard's change count and the focused field's text
    // before the caret; returns the clipboard text that may go into the prompt, or none when
    // it is judged stale or unrelated.
    virtual std::optional<std::string> relevantContext(const std::optional<std::string>& clipboardContext,
                                                       int64_t changeCount, const std::string& precedingText) = 0;
};

}  // namespace quillora
