#pragma once

namespace quillora {

// How the overlay lays out ghost text: at the caret (inline), or from the field's leading
// edge (textMirror: its right edge for right-to-left text, else its left edge).
enum class SuggestionOverlayMode {
    inline_,
    textMirror,
};

}  // namespace quillora
