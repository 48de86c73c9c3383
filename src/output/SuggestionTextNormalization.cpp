#include "output/SuggestionTextNormalization.h"

#include "text/TextPredicates.h"

namespace quillora {

std::string normalizedSuggestionText(std::string_view text)
{
    static constexpr std::string_view noBreakSpace = "\u00A0";
    std::string unified;
    unified.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        if (text.substr(index, noBreakSpace.size()) == noBreakSpace) {
            unified += ' ';
            index += noBreakSpace.size();
        } else if (text[index] == '\r') {
            unified += '\n';
            index += text.substr(index, 2) == "\r\n" ? 2 : 1;
        } else {
            unified += text[index++];
        }
    }
    return trimmingTrailingWhitespace(unified);
}

}  // namespace quillora
