#pragma once

#include <string_view>

namespace quillora {

enum class TextLayoutDirection { leftToRight, rightToLeft };
enum class TextFieldAlignment { leading, trailing };

// How a text field lays out the text it holds: right to left and trailing-aligned when the text
// starts with a right-to-left character, else left to right and leading-aligned. Evaluated
// again on every change of the text, so a field switches while the user types; the same rule
// serves single-line and growing fields.
struct DirectionAwareTextLayout {
    TextLayoutDirection direction = TextLayoutDirection::leftToRight;
    TextFieldAlignment alignment = TextFieldAlignment::leading;

    bool operator==(const DirectionAwareTextLayout&) const = default;
};

DirectionAwareTextLayout directionAwareTextLayout(std::string_view text);

}  // namespace quillora
