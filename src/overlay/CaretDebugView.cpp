#include "overlay/CaretDebugView.h"

#include <algorithm>

namespace quillora {

platform::Color caretSourceColor(std::string_view source)
{
    if (source.find("exact") != std::string_view::npos) {
        return systemColors::green;
    }
    if (source.find("derived") != std::string_view::npos) {
        return systemColors::yellow;
    }
    return systemColors::red;
}

platform::Font CaretDebugView::labelFont()
{
    return platform::Font::system(9, platform::Font::Weight::medium, platform::Font::Design::monospaced);
}

PanelDrawing CaretDebugView::drawing(platform::TextMeasurer& measurer, const PanelAppearance&) const
{
    const platform::Font font = labelFont();
    const std::string text = label();
    const TextLineExtent line = textLineExtent(font, measurer);
    const double labelWidth = measurer.width(text, font) + 2 * labelHorizontalPadding;
    const double labelHeight = line.height() + 2 * labelVerticalPadding;
    const double barHeight = std::max(caretHeight, 0.0);

    PanelDrawing drawing{.size = {std::max(labelWidth, barWidth), labelHeight + stackSpacing + barHeight}};
    drawing.items.push_back(PanelDrawing::Shape{.rect = {0, 0, labelWidth, labelHeight},
                                                .cornerRadius = labelCornerRadius,
                                                .fill = withOpacity(color, labelOpacity)});
    drawing.items.push_back(PanelDrawing::Text{.text = text,
                                               .font = font,
                                               .color = platform::Color::white(),
                                               .origin = {labelHorizontalPadding, labelVerticalPadding + line.ascent}});
    drawing.items.push_back(
        PanelDrawing::Shape{.rect = {0, labelHeight + stackSpacing, barWidth, barHeight}, .fill = color});
    return drawing;
}

}  // namespace quillora
