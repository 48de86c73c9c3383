#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// An editor of a short list of strings owned by the caller: the user types a tag and commits it
// with Return or a comma. It owns only the typed text; the list is read and written through the
// caller's accessors, so whatever the owner makes of a written list is what the editor shows.
class TagsInputView {
public:
    using Getter = std::function<std::vector<std::string>()>;
    using Setter = std::function<void(const std::vector<std::string>&)>;
    // Why the tag cannot join the list as it stands, in a sentence for the user; none when it can.
    using Check = std::function<std::optional<std::string>(std::string_view tag, const std::vector<std::string>& tags)>;

    TagsInputView(Getter tags, Setter setTags, std::string placeholder, Check check = {});

    std::vector<std::string> tags() const { return getTags_(); }
    const std::string& placeholder() const { return placeholder_; }
    const std::string& inputText() const { return inputText_; }

    // The field's text changed: a text ending with a comma is committed at once.
    void setInputText(std::string text);
    // What the check says of the typed text while something is typed, shown before anything is
    // committed; none without a check or a problem.
    std::optional<std::string> inputProblem() const;
    // Trims the typed text, deletes every comma in it and appends the result unless it is empty
    // or already in the list (case-sensitive, canonically equivalent spellings equal); the typed
    // text is emptied. A tag the check refuses is not appended and stays typed (without the
    // comma that committed it), so that the user can change it.
    void commitTagInput();
    // Removes every element equal to the tag; the list is written back even when none was.
    void removeTag(std::string_view tag);

private:
    Getter getTags_;
    Setter setTags_;
    std::string placeholder_;
    Check check_;
    std::string inputText_;
};

// One tag's bubble: the remove control is fully opaque only while the pointer is over the bubble.
struct TagBubble {
    static constexpr double spacing = 4;
    static constexpr double horizontalInset = 10;
    static constexpr double verticalInset = 4;
    static constexpr double cornerRadius = 12;

    static constexpr double removeControlOpacity(bool isHovering) { return isHovering ? 1.0 : 0.6; }
};

}  // namespace quillora
