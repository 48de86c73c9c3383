#pragma once

#include <string>
#include <utility>

namespace quillora {

// What a key-down that the acceptance tap passes on does to the focused field: types text
// (insert, with the text), deletes backward or forward, or something else (a chord that
// types nothing, a key without printable text).
class KeystrokeEditAction {
public:
    enum class Kind {
        insert,
        deleteBackward,
        deleteForward,
        other,
    };

    static KeystrokeEditAction insert(std::string text) { return {Kind::insert, std::move(text)}; }
    static KeystrokeEditAction deleteBackward() { return {Kind::deleteBackward, {}}; }
    static KeystrokeEditAction deleteForward() { return {Kind::deleteForward, {}}; }
    static KeystrokeEditAction other() { return {Kind::other, {}}; }

    Kind kind() const { return kind_; }
    // The typed text of insert; empty for the other cases.
    const std::string& text() const { return text_; }

    bool operator==(const KeystrokeEditAction&) const = default;

private:
    KeystrokeEditAction(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

}  // namespace quillora
