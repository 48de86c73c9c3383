#pragma once

#include "foundation/Geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// How a simulated text field draws its text, in top-left global points. The text starts
// 4 pt inside the frame's top-left corner; lines break at line feeds and, when the field
// wraps, before a word (else a character) that would cross the inner width (the frame less
// 4 pt on each side). Every line is `lineHeight` high. Positions are UTF-16 offsets into the
// text; a position inside a character counts as the start of that character.
class SimulatedTextLayout {
public:
    // The width of one character (grapheme cluster) that starts at a UTF-16 offset.
    using CharacterWidth = std::function<double(std::string_view character, std::size_t location)>;

    static constexpr double inset = 4.0;

    // One drawn character: its UTF-16 range and its horizontal extent from the line's start.
    struct Glyph {
        std::size_t location = 0;
        std::size_t length = 0;
        double x = 0;
        double width = 0;
        bool isWhitespace = false;  // a line may wrap after it
    };

    // One line: the drawn characters from `start` to `end` and the position where the next
    // line starts (after the line feed of a broken line, equal to `end` for a wrapped one).
    struct Line {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t next = 0;
        std::vector<Glyph> glyphs;
    };

    SimulatedTextLayout(std::string text, foundation::Rect frame, bool wraps, double lineHeight,
                        const CharacterWidth& characterWidth);

    const std::string& text() const { return text_; }
    const std::vector<Line>& lines() const { return lines_; }
    double lineHeight() const { return lineHeight_; }
    // The text's length in UTF-16 units.
    std::size_t length() const { return length_; }

    // The line that holds a position: the caret at the end of a wrapped line stands at the
    // start of the next one.
    std::size_t lineIndex(std::size_t position) const;
    // The horizontal position of a caret at `position` within its line, from the inner left.
    double xOffset(const Line& line, std::size_t position) const;
    // The drawn text of a line and the rectangle its characters cover.
    std::string lineText(std::size_t index) const;
    foundation::Rect lineFrame(std::size_t index) const;

    // The rectangle that the characters of a range cover (the union over its lines); for
    // an empty range, the caret: 1 pt wide and one line high. None when the range reaches
    // past the end of the text.
    std::optional<foundation::Rect> bounds(std::size_t location, std::size_t length) const;

private:
    double lineTop(std::size_t index) const { return frame_.y + inset + static_cast<double>(index) * lineHeight_; }

    std::string text_;
    foundation::Rect frame_;
    double lineHeight_;
    std::size_t length_ = 0;
    std::vector<Line> lines_;
};

}  // namespace quillora::platform
