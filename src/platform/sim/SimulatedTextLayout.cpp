#include "platform/sim/SimulatedTextLayout.h"

#include "foundation/Text.h"

#include <algorithm>

namespace quillora::platform {

namespace text = foundation::text;

SimulatedTextLayout::SimulatedTextLayout(std::string text, foundation::Rect frame, bool wraps, double lineHeight,
                                         const CharacterWidth& characterWidth)
    : text_(std::move(text)), frame_(frame), lineHeight_(lineHeight)
{
    const double innerWidth = std::max(0.0, frame.width - 2 * inset);
    lines_.emplace_back();
    std::size_t position = 0;
    for (const std::string_view character : text::characters(text_)) {
        const std::size_t units = text::utf16Length(character);
        if (character.find('\n') != std::string_view::npos) {
            lines_.back().end = position;
            lines_.back().next = position + units;
            position += units;
            lines_.push_back(Line{position, position, position, {}});
            continue;
        }
        const double width = characterWidth(character, position);
        const bool isWhitespace = text::isWhitespaceCharacter(character);
        const auto lineWidth = [](const Line& line) {
            return line.glyphs.empty() ? 0.0 : line.glyphs.back().x + line.glyphs.back().width;
        };
        if (wraps && !isWhitespace && !lines_.back().glyphs.empty() && lineWidth(lines_.back()) + width > innerWidth) {
            // Wrap after the line's last blank, which stays at the end of the line; a line
            // without one breaks before this character.
            Line& full = lines_.back();
            const auto lastBlank = std::find_if(full.glyphs.rbegin(), full.glyphs.rend(),
                                                [](const Glyph& glyph) { return glyph.isWhitespace; });
            const std::size_t keep = lastBlank == full.glyphs.rend() ? full.glyphs.size()
                                                                     : full.glyphs.rend() - lastBlank;
            Line next;
            next.glyphs.assign(full.glyphs.begin() + static_cast<std::ptrdiff_t>(keep), full.glyphs.end());
            next.start = next.glyphs.empty() ? position : next.glyphs.front().location;
            full.glyphs.resize(keep);
            full.end = next.start;
            full.next = next.start;
            double x = 0;
            for (Glyph& glyph : next.glyphs) {
                glyph.x = x;
                x += glyph.width;
            }
            lines_.push_back(std::move(next));
        }
        Line& line = lines_.back();
        line.glyphs.push_back(Glyph{position, units, lineWidth(line), width, isWhitespace});
        position += units;
    }
    lines_.back().end = position;
    lines_.back().next = position;
    length_ = position;
}

std::size_t SimulatedTextLayout::lineIndex(std::size_t position) const
{
    for (std::size_t index = lines_.size(); index > 1; --index) {
        if (lines_[index - 1].start <= position) {
            return index - 1;
        }
    }
    return 0;
}

double SimulatedTextLayout::xOffset(const Line& line, std::size_t position) const
{
    double x = 0;
    for (const Glyph& glyph : line.glyphs) {
        if (glyph.location + glyph.length > position) {
            break;
        }
        x = glyph.x + glyph.width;
    }
    return x;
}

std::string SimulatedTextLayout::lineText(std::size_t index) const
{
    const Line& line = lines_.at(index);
    const auto range = text::byteRangeFromUtf16(text_, line.start, line.end - line.start);
    return range ? text_.substr(range->begin, range->size()) : std::string();
}

foundation::Rect SimulatedTextLayout::lineFrame(std::size_t index) const
{
    const Line& line = lines_.at(index);
    return {frame_.x + inset, lineTop(index), xOffset(line, line.end), lineHeight_};
}

std::optional<foundation::Rect> SimulatedTextLayout::bounds(std::size_t location, std::size_t length) const
{
    if (location > length_ || length > length_ - location) {
        return std::nullopt;
    }
    const double left = frame_.x + inset;
    if (length == 0) {
        const std::size_t index = lineIndex(location);
        return foundation::Rect{left + xOffset(lines_[index], location), lineTop(index), 1.0, lineHeight_};
    }
    const std::size_t end = location + length;
    std::optional<foundation::Rect> covered;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const Line& line = lines_[index];
        if (location >= line.next || end <= line.start) {
            continue;
        }
        const double from = xOffset(line, std::max(location, line.start));
        const double to = xOffset(line, std::min(end, line.end));
        const foundation::Rect segment{left + from, lineTop(index), std::max(0.0, to - from), lineHeight_};
        if (!covered) {
            covered = segment;
            continue;
        }
        const double minX = std::min(covered->minX(), segment.minX());
        const double minY = std::min(covered->minY(), segment.minY());
        const double maxX = std::max(covered->maxX(), segment.maxX());
        const double maxY = std::max(covered->maxY(), segment.maxY());
        covered = foundation::Rect{minX, minY, maxX - minX, maxY - minY};
    }
    return covered;
}

}  // namespace quillora::platform
