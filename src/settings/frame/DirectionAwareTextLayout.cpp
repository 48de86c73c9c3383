#include "settings/frame/DirectionAwareTextLayout.h"

#include "text/TextDirection.h"

namespace quillora {

DirectionAwareTextLayout directionAwareTextLayout(std::string_view text)
{
    if (startsWithRightToLeftText(text)) {
        return {TextLayoutDirection::rightToLeft, TextFieldAlignment::trailing};
    }
    return {TextLayoutDirection::leftToRight, TextFieldAlignment::leading};
}

}  // namespace quillora
