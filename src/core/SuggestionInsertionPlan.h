#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillora {

// How accepted text is written into the focused field: the insertion planner makes it, the
// inserter carries it out.
struct SuggestionInsertionPlan {
    // Paste the text, matching the destination's style when `matchStyle` is true.
    struct Paste {
        bool matchStyle = false;
        bool operator==(const Paste&) const = default;
    };
    // Type the text as synthetic key events.
    struct KeyboardEvents {
        bool operator==(const KeyboardEvents&) const = default;
    };
    // How to write when no direct accessibility edit is made.
    using Fallback = std::variant<Paste, KeyboardEvents>;

    // What is written, after cleaning.
    std::string text{};
    // Characters before the caret that the insertion replaces (deleted first); never negative.
    int64_t replacementCharacterCount = 0;
    // Try a direct edit of the field's value through accessibility first.
    bool preferAccessibilityMutation = false;
    Fallback fallback = KeyboardEvents{};
    // Most characters per synthetic key event; none: the whole text in one event.
    std::optional<int64_t> keyboardChunkSize{};
    // Send one backspace key press after a paste.
    bool sendsBackspaceAfterPaste = false;

    bool operator==(const SuggestionInsertionPlan&) const = default;
};

}  // namespace quillora
