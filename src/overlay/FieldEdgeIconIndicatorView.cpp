#include "overlay/FieldEdgeIconIndicatorView.h"

namespace quillora {

namespace {

// The toolkit's stand-in for a very thin material: a translucent fill of the scheme's window
// tone.
platform::Color materialColor(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? platform::Color{0.16, 0.16, 0.17, 0.55}
                                       : platform::Color{0.96, 0.96, 0.96, 0.6};
}

}  // namespace

platform::Font FieldEdgeIconIndicatorView::letterFont()
{
    return platform::Font::system(letterSize, platform::Font::Weight::bold, platform::Font::Design::rounded);
}

platform::Color FieldEdgeIconIndicatorView::letterColor(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? platform::Color::white() : platform::Color{0.16, 0.16, 0.16, 1};
}

PanelDrawing FieldEdgeIconIndicatorView::drawing(platform::TextMeasurer& measurer,
                                                 const PanelAppearance& appearance) const
{
    const bool dark = appearance.colorScheme == ColorScheme::dark;
    const foundation::Rect badge{0, 0, side, side};
    PanelDrawing drawing{.size = {side, side}};
    drawing.items.push_back(PanelDrawing::Shape{
        .rect = badge,
        .cornerRadius = cornerRadius,
        .fill = materialColor(appearance.colorScheme),
        .shadow = PanelDrawing::Shadow{withOpacity(platform::Color::black(), dark ? 0.18 : 0.1), 4, {0, 1.5}}});
    drawing.items.push_back(PanelDrawing::Shape{.rect = badge,
                                                .cornerRadius = cornerRadius,
                                                .fill = withOpacity(platform::Color::white(), dark ? 0.18 : 0.62),
                                                .gradientEnd = withOpacity(appearance.accentColor, dark ? 0.18 : 0.1)});

    // The letter and the bar side by side, centred in the badge.
    const platform::Font font = letterFont();
    const TextLineExtent line = textLineExtent(font, measurer);
    const double letterWidth = measurer.width("Q", font);
    const double left = (side - (letterWidth + rowSpacing + barWidth)) / 2;
    drawing.items.push_back(PanelDrawing::Text{.text = "Q",
                                               .font = font,
                                               .color = letterColor(appearance.colorScheme),
                                               .origin = {left, (side - line.height()) / 2 + line.ascent}});
    drawing.items.push_back(PanelDrawing::Shape{
        .rect = {left + letterWidth + rowSpacing, (side - barHeight) / 2, barWidth, barHeight},
        .cornerRadius = barCornerRadius,
        .fill = dark ? withOpacity(platform::Color::white(), 0.72) : withOpacity(platform::Color::black(), 0.52)});

    // The outline, stroked inside the badge so that all of it shows.
    const double inset = outlineWidth / 2;
    drawing.items.push_back(PanelDrawing::Shape{.rect = badge.insetBy(inset, inset),
                                                .cornerRadius = cornerRadius - inset,
                                                .stroke = withOpacity(platform::Color::white(), dark ? 0.2 : 0.55),
                                                .lineWidth = outlineWidth});
    return drawing;
}

}  // namespace quillora
