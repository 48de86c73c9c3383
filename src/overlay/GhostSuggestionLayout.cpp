#include "overlay/GhostSuggestionLayout.h"

#include <algorithm>
#include <cmath>

#include "foundation/Text.h"
#include "foundation/Utf8.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr double fieldInset = 8;
constexpr double screenInset = 16;
constexpr double panelInset = 8;

std::string trimmedBlanks(std::string_view value) { return text::trim(value, text::isBlank); }

// Breaks `text` into lines of at most `width` points and appends them with indent 0; a
// remainder that yields no line is appended unchanged when `keepsUnbroken`, else dropped.
void appendBrokenLines(std::vector<GhostSuggestionLayout::Line>& lines, std::string text, double width,
                       bool keepsUnbroken, const SuggestionOverlayGeometry& geometry, double fontSize,
                       platform::TextMeasurer& measurer)
{
    while (!text.empty()) {
        auto [line, rest] = breakLine(text, width, geometry.observedCharWidth, fontSize, measurer);
        if (line.empty()) {
            if (keepsUnbroken) {
                lines.push_back({.text = std::move(text)});
            }
            return;
        }
        lines.push_back({.text = std::move(line)});
        text = std::move(rest);
    }
}

}  // namespace

HorizontalSpan availableSpan(const SuggestionOverlayGeometry& geometry, foundation::Rect screenFrame,
                             double hintReserve)
{
    if (const std::optional<foundation::Rect>& field = geometry.inputFrameRect;
        field && field->maxX() - field->minX() > GhostSuggestionLayout::minimumLineWidth) {
        const HorizontalSpan inField{std::max(field->minX() + fieldInset, screenFrame.minX() + screenInset),
                                     std::min(field->maxX() - fieldInset, screenFrame.maxX() - screenInset)};
        if (inField.width() > GhostSuggestionLayout::minimumLineWidth) {
            return inField;
        }
    }
    const HorizontalSpan onScreen{screenFrame.minX() + screenInset, screenFrame.maxX() - screenInset};
    if (onScreen.width() <= GhostSuggestionLayout::minimumLineWidth) {
        return {screenFrame.minX(), screenFrame.maxX()};
    }
    const foundation::Rect& caret = geometry.caretRect;
    const HorizontalSpan caretSide =
        geometry.isRightToLeft ? HorizontalSpan{onScreen.left, caret.minX() - GhostSuggestionLayout::caretGap}
                               : HorizontalSpan{caret.maxX() + GhostSuggestionLayout::caretGap, onScreen.right};
    return caretSide.width() < hintReserve + GhostSuggestionLayout::minimumLineWidth ? onScreen : caretSide;
}

std::string collapsedWhitespace(std::string_view value)
{
    const std::vector<std::string> pieces = text::split(value, text::isWhitespaceCharacter, true);
    if (pieces.empty()) {
        return std::string(value);
    }
    std::string collapsed = text::isWhitespaceCharacter(value) ? " " : "";
    for (size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0) {
            collapsed += ' ';
        }
        collapsed += pieces[index];
    }
    return collapsed;
}

double ghostTextWidth(std::string_view value, std::optional<double> observedCharWidth, double fontSize,
                      platform::TextMeasurer& measurer)
{
    if (observedCharWidth && *observedCharWidth > 0) {
        return *observedCharWidth * static_cast<double>(text::utf16Length(value));
    }
    return measurer.width(value, platform::Font::system(fontSize));
}

std::pair<std::string, std::string> breakLine(std::string_view value, double maxWidth,
                                              std::optional<double> observedCharWidth, double fontSize,
                                              platform::TextMeasurer& measurer)
{
    const std::string trimmed = trimmedBlanks(value);
    if (trimmed.empty()) {
        return {};
    }
    const double limit = std::max(maxWidth, GhostSuggestionLayout::minimumLineWidth);
    if (ghostTextWidth(trimmed, observedCharWidth, fontSize, measurer) <= limit) {
        return {trimmed, {}};
    }
    // Byte offsets of the character boundaries: character i spans [bounds[i], bounds[i + 1]).
    const std::vector<size_t> bounds = text::characterBoundaries(trimmed);
    const std::string_view whole = trimmed;
    std::optional<size_t> breakPosition;
    for (size_t index = 0; index + 1 < bounds.size(); ++index) {
        if (text::isWhitespaceCharacter(whole.substr(bounds[index], bounds[index + 1] - bounds[index]))) {
            breakPosition = index + 1;
        }
        if (ghostTextWidth(whole.substr(0, bounds[index + 1]), observedCharWidth, fontSize, measurer) > limit) {
            const size_t cut = breakPosition.value_or(std::max<size_t>(index, 1));
            return {trimmedBlanks(whole.substr(0, bounds[cut])), trimmedBlanks(whole.substr(bounds[cut]))};
        }
    }
    return {trimmed, {}};
}

foundation::Rect clampedPanelFrame(foundation::Rect frame, foundation::Rect visibleFrame)
{
    const foundation::Rect bounds = visibleFrame.insetBy(panelInset, panelInset);
    // The new start of one axis.
    const auto clamp = [](double start, double length, double boundsStart, double boundsLength) {
        if (length <= boundsLength && start >= boundsStart) {
            return start + length > boundsStart + boundsLength ? boundsStart + boundsLength - length : start;
        }
        return boundsStart;
    };
    frame.x = clamp(frame.x, frame.width, bounds.x, bounds.width);
    frame.y = clamp(frame.y, frame.height, bounds.y, bounds.height);
    return frame;
}

GhostSuggestionLayout GhostSuggestionLayout::make(std::string_view value, double fontSize, foundation::Rect screenFrame,
                                                  const SuggestionOverlayGeometry& geometry, bool reservesHint,
                                                  platform::TextMeasurer& measurer)
{
    const bool rightToLeft = geometry.isRightToLeft;
    GhostSuggestionLayout layout{.lineHeight = std::ceil(1.25 * fontSize), .isRightToLeft = rightToLeft};
    const double reserve = reservesHint ? hintReserve : 0;
    const HorizontalSpan span = availableSpan(geometry, screenFrame, reserve);
    const foundation::Rect& caret = geometry.caretRect;
    const double start =
        std::min(std::max(rightToLeft ? caret.minX() - caretGap : caret.maxX() + caretGap, span.left), span.right);
    const double room = rightToLeft ? start - span.left : span.right - start;
    const double firstLineWidth = std::max(room - reserve, 0.0);
    const double fullLineWidth = std::max(span.width() - reserve, minimumLineWidth);
    const double caretLineIndent = rightToLeft ? span.right - start : start - span.left;
    const auto fits = [&](const std::string& candidate) {
        return ghostTextWidth(candidate, geometry.observedCharWidth, fontSize, measurer) <= firstLineWidth;
    };
    const auto breakAt = [&](const std::string& candidate, double width) {
        return breakLine(candidate, width, geometry.observedCharWidth, fontSize, measurer);
    };

    bool startsBelow = false;
    if (value.find('\n') == std::string_view::npos) {
        const std::string collapsed = collapsedWhitespace(value);
        if (fits(collapsed)) {
            layout.lines.push_back({.text = collapsed});
            layout.panelOriginX = start;
        } else {
            layout.panelOriginX = rightToLeft ? span.right : span.left;
            std::string continuing = collapsed;
            if (firstLineWidth >= minimumLineWidth) {
                auto [first, rest] = breakAt(collapsed, firstLineWidth);
                if (!first.empty()) {
                    layout.lines.push_back({.text = std::move(first), .leadingIndent = caretLineIndent});
                    continuing = std::move(rest);
                }
            }
            startsBelow = layout.lines.empty();
            appendBrokenLines(layout.lines, std::move(continuing), fullLineWidth, false, geometry, fontSize, measurer);
            if (layout.lines.empty()) {
                layout.lines.push_back({.text = collapsed});
            }
        }
    } else {
        layout.panelOriginX = rightToLeft ? span.right : span.left;
        std::vector<std::string> paragraphs;
        for (size_t from = 0;;) {
            const size_t end = value.find('\n', from);
            paragraphs.push_back(
                collapsedWhitespace(value.substr(from, end == std::string_view::npos ? end : end - from)));
            if (end == std::string_view::npos) {
                break;
            }
            from = end + 1;
        }
        const std::string& first = paragraphs.front();
        if (first.empty()) {
            layout.lines.push_back({});
        } else {
            const bool onCaretLine = firstLineWidth >= minimumLineWidth;
            startsBelow = !onCaretLine;
            auto [piece, rest] = breakAt(first, onCaretLine ? firstLineWidth : fullLineWidth);
            if (piece.empty()) {
                layout.lines.push_back({.text = first});
            } else {
                layout.lines.push_back({.text = std::move(piece), .leadingIndent = onCaretLine ? caretLineIndent : 0});
                appendBrokenLines(layout.lines, std::move(rest), fullLineWidth, true, geometry, fontSize, measurer);
            }
        }
        for (size_t index = 1; index < paragraphs.size(); ++index) {
            layout.lines.push_back({.text = paragraphs[index]});
        }
    }
    for (size_t index = 0; index < layout.lines.size(); ++index) {
        layout.lines[index].index = static_cast<int64_t>(index);
        layout.lines[index].showsAcceptanceHint = index + 1 == layout.lines.size();
    }
    layout.topLineCenterOffsetFromCaret = startsBelow ? -layout.lineHeight : 0;
    return layout;
}

}  // namespace quillora
