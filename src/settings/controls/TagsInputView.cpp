#include "settings/controls/TagsInputView.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

TagsInputView::TagsInputView(Getter tags, Setter setTags, std::string placeholder)
    : getTags_(std::move(tags)), setTags_(std::move(setTags)), placeholder_(std::move(placeholder))
{
}

void TagsInputView::setInputText(std::string text)
{
    inputText_ = std::move(text);
    if (!inputText_.empty() && inputText_.back() == ',') {
        commitTagInput();
    }
}

void TagsInputView::commitTagInput()
{
    std::string tag = foundation::text::trim(inputText_);
    std::erase(tag, ',');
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
