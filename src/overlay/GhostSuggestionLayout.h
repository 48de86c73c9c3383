#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SuggestionOverlayGeometry.h"
#include "foundation/Geometry.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// How ghost text is broken into lines between the caret and the edge of its field (or of
// the screen), leaving room for the accept hint. Pure: a function of its inputs and of the
// widths the text measurer gives.
struct GhostSuggestionLayout {
    struct Line {
        // 0 for the first line, counting up; it identifies the line in the view.
        int64_t index = 0;
        std::string text{};
        // Points between the panel's leading edge and the start of the text.
        double leadingIndent = 0;
        // True on the last line only.
        bool showsAcceptanceHint = false;

        bool operator==(const Line&) const = default;
    };

    // At least one.
    std::vector<Line> lines{};
    // The panel's leading x: its left edge for left-to-right text, its right edge for
    // right-to-left text.
    double panelOriginX = 0;
    double lineHeight = 0;
    // Where the centre of the first line lies relative to the caret's vertical centre (y up):
    // 0 on the caret's line, -lineHeight on the line below.
    double topLineCenterOffsetFromCaret = 0;
    bool isRightToLeft = false;

    bool operator==(const GhostSuggestionLayout&) const = default;

    // Points kept free for the accept hint after the text when the hint is reserved.
    static constexpr double hintReserve = 92;
    // Points between the caret and the ghost text.
    static constexpr double caretGap = 6;
    // The narrowest span and line the layout works with.
    static constexpr double minimumLineWidth = 48;

    // Lays `text` out in the system font of `fontSize`, starting after the caret of
    // `geometry` (its caretRect, inputFrameRect, observedCharWidth and isRightToLeft are
    // read) on the screen whose visible frame is `screenFrame`. A text without a line feed
    // is collapsed to single blanks and fills the caret's line, then full lines below; a
    // text with line feeds keeps each paragraph on lines of its own.
    static GhostSuggestionLayout make(std::string_view text, double fontSize, foundation::Rect screenFrame,
                                      const SuggestionOverlayGeometry& geometry, bool reservesHint,
                                      platform::TextMeasurer& measurer);
};

// A horizontal stretch of the screen, in points.
struct HorizontalSpan {
    double left = 0;
    double right = 0;

    double width() const { return right - left; }
    bool operator==(const HorizontalSpan&) const = default;
};

// Where ghost text may lie horizontally: inside the field frame less 8 points on each side
// (and the screen less 16) when that leaves more than 48 points; else, on the screen less 16
// points on each side, the room on the caret's side (6 points past the caret) when it holds
// the hint reserve and 48 points, or the whole inset screen; on a screen 48 points wide or
// less, the screen itself.
HorizontalSpan availableSpan(const SuggestionOverlayGeometry& geometry, foundation::Rect screenFrame,
                             double hintReserve);

// The text split at whitespace (line breaks included) and joined with single blanks, with
// one leading blank when it began with whitespace and no trailing whitespace. A text of
// whitespace alone comes back unchanged.
std::string collapsedWhitespace(std::string_view text);

// The width of a text in points: the observed character width (when greater than 0) times
// the text's UTF-16 length, without measuring; else the text's width in the system font of
// `fontSize`.
double ghostTextWidth(std::string_view text, std::optional<double> observedCharWidth, double fontSize,
                      platform::TextMeasurer& measurer);

// The first line of `text` no wider than max(maxWidth, 48), and the rest, both trimmed of
// blanks and tabs. The line ends after the last whitespace character before the first
// character (grapheme cluster) that does not fit, or, in a word longer than the line, just
// before that character; it always holds at least one character.
std::pair<std::string, std::string> breakLine(std::string_view text, double maxWidth,
                                              std::optional<double> observedCharWidth, double fontSize,
                                              platform::TextMeasurer& measurer);

// `frame` moved, never resized, to lie inside `visibleFrame` inset by 8 points: a frame that
// fits keeps its place unless it overflows the right (top) edge, where it is moved back in;
// one that starts before the left (bottom) edge or is larger starts at that edge, so a frame
// larger than the inset frame sticks out to the right (top).
foundation::Rect clampedPanelFrame(foundation::Rect frame, foundation::Rect visibleFrame);

}  // namespace quillora
