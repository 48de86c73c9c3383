#include "overlay/GhostSuggestionView.h"

#include <algorithm>
#include <string_view>

namespace quillora {

std::optional<platform::Color> sRGBColor(const std::optional<std::string>& hex)
{
    if (!hex) {
        return std::nullopt;
    }
    constexpr std::string_view whitespace = " \t\n\r\v\f";
    std::string_view digits = *hex;
    const std::size_t first = digits.find_first_not_of(whitespace);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    digits = digits.substr(first, digits.find_last_not_of(whitespace) - first + 1);
    if (digits.size() != 6) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char digit : digits) {
        unsigned nibble = 0;
        if (digit >= '0' && digit <= '9') {
            nibble = static_cast<unsigned>(digit - '0');
        } else if (digit >= 'a' && digit <= 'f') {
            nibble = static_cast<unsigned>(digit - 'a' + 10);
        } else if (digit >= 'A' && digit <= 'F') {
            nibble = static_cast<unsigned>(digit - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + nibble;
    }
    return platform::Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0};
}

platform::Color GhostSuggestionView::resolvedGhostColor() const
{
    if (customColor) {
        return *customColor;
    }
    const double grey = colorScheme == ColorScheme::dark ? 0.65 : 0.45;
    return {grey, grey, grey, 1.0};
}

SuggestionDisplayView GhostSuggestionView::row(const GhostSuggestionLayout::Line& line) const
{
    return SuggestionDisplayView{
        .text = line.text,
        .fontSize = fontSize,
        .ghostColor = resolvedGhostColor(),
        .showsHint = line.showsAcceptanceHint && showsSuggestionHint,
        .isRightToLeft = layout.isRightToLeft,
        .acceptanceKeyLabel = acceptanceKeyLabel,
        .fontDesign = fontDesign,
    };
}

std::vector<GhostSuggestionView::Row> GhostSuggestionView::rows(platform::TextMeasurer& measurer) const
{
    std::vector<Row> placed;
    double width = 0;
    double y = 0;
    for (const GhostSuggestionLayout::Line& line : layout.lines) {
        SuggestionDisplayView view = row(line);
        const foundation::Size size = view.idealSize(measurer);
        placed.push_back({std::move(view), {line.leadingIndent, y, size.width, size.height}});
        width = std::max(width, line.leadingIndent + size.width);
        y += size.height;
    }
    if (layout.isRightToLeft) {
        // Aligned on the right edge, each line indented from it.
        for (std::size_t index = 0; index < placed.size(); ++index) {
            Row& current = placed[index];
            current.frame.x = width - layout.lines[index].leadingIndent - current.frame.width;
        }
    }
    return placed;
}

foundation::Size GhostSuggestionView::idealSize(platform::TextMeasurer& measurer) const
{
    foundation::Size size;
    const std::vector<Row> placed = rows(measurer);
    for (std::size_t index = 0; index < placed.size(); ++index) {
        size.width = std::max(size.width, layout.lines[index].leadingIndent + placed[index].frame.width);
        size.height += placed[index].frame.height;
    }
    return size;
}

std::string GhostSuggestionView::accessibleHint() const
{
    for (const GhostSuggestionLayout::Line& line : layout.lines) {
        if (const SuggestionDisplayView view = row(line); view.showsHint) {
            return view.acceptanceHint().accessibilityLabel;
        }
    }
    return {};
}

}  // namespace quillora
