#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace quillora::platform {

// The object whose own text holds the caret, found from the focused one.
//
// A web page's editable region (a contenteditable: a mail composer, a chat box, a document)
// holds the focus, but its text has one embedded-object character (U+FFFC) for each paragraph,
// list or quote in it, and its caret sits on the character of the one the caret is in. Neither
// changes as the user types: the typed words, and the caret among them, are in that paragraph's
// own text. Read as the field, the region would show an unchanging "\uFFFC\uFFFC" however much
// is typed, and a completion would be placed and written for text that is not there.
//
// So the caret is followed, from `focused`, into the object embedded at it, as long as that
// object is editable and reports the caret in its own text, at most `maximumDepth` levels down.
// An object at the caret that has no text or no caret of its own (an image, a control) leaves
// the caret where it is, as does a field that embeds nothing.
//
// `caretOf(object)`: the caret offset in the object's text, negative when the caret is not in
// it; none when it has no text or did not answer. `editableEmbeddedAt(object, offset)`: the
// editable object whose embedded character is at that offset of the object's text; none when
// the character there stands for no editable object.
template <class Object, class CaretOf, class EmbeddedAt>
Object caretHolder(Object focused, CaretOf&& caretOf, EmbeddedAt&& editableEmbeddedAt, int maximumDepth)
{
    Object current = std::move(focused);
    for (int depth = 0; depth < maximumDepth; ++depth) {
        const std::optional<std::int64_t> caret = caretOf(current);
        if (!caret || *caret < 0) {
            break;
        }
        std::optional<Object> embedded = editableEmbeddedAt(current, *caret);
        if (!embedded) {
            break;
        }
        const std::optional<std::int64_t> inner = caretOf(*embedded);
        if (!inner || *inner < 0) {
            break;
        }
        current = std::move(*embedded);
    }
    return current;
}

}  // namespace quillora::platform
