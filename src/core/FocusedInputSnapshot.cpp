#include "core/FocusedInputSnapshot.h"

namespace quillora {

std::string focusedInputIdentityKey(const CharacterRange& selection, std::string_view precedingText,
                                    std::string_view trailingText, bool isSecure,
                                    const std::optional<FocusedWebContext>& webContext)
{
    std::string key = std::to_string(selection.location);
    key += "::";
    key += std::to_string(selection.length);
    key += "::";
    key += precedingText;
    key += "::";
    key += trailingText;
    key += "::";
    key += isSecure ? "secure" : "plain";
    key += "::";
    key += webContext ? std::string_view(webContext->domain) : std::string_view("native");
    return key;
}

std::string FocusedInputSnapshot::identityKey() const
{
    return focusedInputIdentityKey(selection, precedingText, trailingText, isSecure, webContext);
}

FocusedInputSnapshot FocusedInputSnapshot::withFocusChangeSequence(uint64_t sequence) const
{
    FocusedInputSnapshot copy = *this;
    copy.focusChangeSequence = sequence;
    return copy;
}

}  // namespace quillora
