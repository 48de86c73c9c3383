#include "overlay/PanelDrawing.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

void PanelDrawing::append(const PanelDrawing& other, foundation::Point offset)
{
    for (Item item : other.items) {
        if (auto* shape = std::get_if<Shape>(&item)) {
            shape->rect.x += offset.x;
            shape->rect.y += offset.y;
        } else {
            auto& text = std::get<Text>(item);
            text.origin.x += offset.x;
            text.origin.y += offset.y;
        }
        items.push_back(std::move(item));
    }
}

std::vector<PanelDrawing::Text> PanelDrawing::texts() const
{
    std::vector<Text> found;
    for (const Item& item : items) {
        if (const auto* text = std::get_if<Text>(&item)) {
            found.push_back(*text);
        }
    }
    return found;
}

std::vector<PanelDrawing::Shape> PanelDrawing::shapes() const
{
    std::vector<Shape> found;
    for (const Item& item : items) {
        if (const auto* shape = std::get_if<Shape>(&item)) {
            found.push_back(*shape);
        }
    }
    return found;
}

foundation::Size DrawnPanelContent::idealSize(platform::TextMeasurer& measurer) const
{
    return drawing(measurer, PanelAppearance{}).size;
}

TextLineExtent textLineExtent(const platform::Font& font, platform::TextMeasurer& measurer)
{
    const platform::FontMetrics metrics = measurer.metrics(font);
    return {metrics.ascender, metrics.leading - metrics.descender};
}

platform::Color withOpacity(platform::Color color, double opacity)
{
    color.alpha *= opacity;
    return color;
}

std::string oneLineText(std::string_view text, const platform::Font& font, double width,
                        platform::TextMeasurer& measurer)
{
    std::string line;
    for (std::string_view character : foundation::text::characters(text)) {
        line += foundation::text::isNewlineCharacter(character) ? std::string_view(" ") : character;
    }
    if (measurer.width(line, font) <= width) {
        return line;
    }
    static constexpr std::string_view ellipsis = "\u2026";
    // The longest prefix that fits with the ellipsis, found by halving the range of lengths.
    const size_t count = foundation::text::characterCount(line);
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (measurer.width(foundation::text::prefix(line, middle) + std::string(ellipsis), font) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    if (low == 0 && measurer.width(ellipsis, font) > width) {
        return {};
    }
    return foundation::text::prefix(line, low) + std::string(ellipsis);
}

}  // namespace quillora
