#include "settings/controls/TagsInputView.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

namespace {

std::string typedTag(std::string_view text)
{
    std::string tag = foundation::text::trim(text);
    std::erase(tag, ',');
    return tag;
}

}  // namespace

TagsInputView::TagsInputView(Getter tags, Setter setTags, std::string placeholder, Check check)
    : getTags_(std::move(tags)), setTags_(std::move(setTags)), placeholder_(std::move(placeholder)),
      check_(std::move(check))
{
}

void TagsInputView::setInputText(std::string text)
{
    inputText_ = std::move(text);
    if (!inputText_.empty() && inputText_.back() == ',') {
        commitTagInput();
    }
}

std::optional<std::string> TagsInputView::inputProblem() const
{
    const std::string tag = typedTag(inputText_);
    if (!check_ || tag.empty()) {
        return std::nullopt;
    }
    return check_(tag, getTags_());
}

void TagsInputView::commitTagInput()
{
    std::string tag = typedTag(inputText_);
    if (!tag.empty() && check_ && check_(tag, getTags_())) {
        if (inputText_.ends_with(',')) {
            inputText_.pop_back();
        }
        return;
    }
    inputText_.clear();
    if (tag.empty()) {
        return;
    }
    std::vector<std::string> list = getTags_();
    const bool present = std::ranges::any_of(
        list, [&](const std::string& existing) { return foundation::text::canonicallyEqual(existing, tag); });
    if (present) {
        return;
    }
    list.push_back(std::move(tag));
    setTags_(list);
}

void TagsInputView::removeTag(std::string_view tag)
{
    std::vector<std::string> list = getTags_();
    std::erase_if(list, [&](const std::string& existing) { return foundation::text::canonicallyEqual(existing, tag); });
    setTags_(list);
}

}  // namespace quillora
