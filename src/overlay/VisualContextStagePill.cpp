#include "overlay/VisualContextStagePill.h"

#include <algorithm>

namespace quillora {

using State = VisualContextStageDisplayState;

platform::Font VisualContextStagePill::titleFont()
{
    return platform::Font::system(10, platform::Font::Weight::semibold, platform::Font::Design::monospaced);
}

platform::Color VisualContextStagePill::dotColor() const
{
    switch (state) {
    case State::pending: return withOpacity(platform::Color::white(), 0.35);
    case State::active: return systemColors::yellow;
    case State::completed: return systemColors::green;
    case State::blocked: return systemColors::red;
    }
    return {};
}

platform::Color VisualContextStagePill::backgroundColor() const
{
    switch (state) {
    case State::pending: return withOpacity(platform::Color::white(), 0.08);
    case State::active: return withOpacity(systemColors::yellow, 0.28);
    case State::completed: return withOpacity(systemColors::green, 0.22);
    case State::blocked: return withOpacity(systemColors::red, 0.25);
    }
    return {};
}

platform::Color VisualContextStagePill::titleColor() const
{
    return state == State::pending ? withOpacity(platform::Color::white(), 0.52) : platform::Color::white();
}

PanelDrawing VisualContextStagePill::drawing(platform::TextMeasurer& measurer) const
{
    const platform::Font font = titleFont();
    const TextLineExtent line = textLineExtent(font, measurer);
    const double contentHeight = std::max(dotSize, line.height());
    const double width = horizontalPadding + dotSize + spacing + measurer.width(title, font) + horizontalPadding;
    const double height = contentHeight + 2 * verticalPadding;
    const double middle = height / 2;

    PanelDrawing drawing{.size = {width, height}};
    drawing.items.push_back(
        PanelDrawing::Shape{.rect = {0, 0, width, height}, .cornerRadius = cornerRadius, .fill = backgroundColor()});
    drawing.items.push_back(PanelDrawing::Shape{.kind = PanelDrawing::Shape::Kind::ellipse,
                                                .rect = {horizontalPadding, middle - dotSize / 2, dotSize, dotSize},
                                                .fill = dotColor()});
    drawing.items.push_back(PanelDrawing::Text{
        .text = title,
        .font = font,
        .color = titleColor(),
        .origin = {horizontalPadding + dotSize + spacing, middle - line.height() / 2 + line.ascent}});
    return drawing;
}

}  // namespace quillora
