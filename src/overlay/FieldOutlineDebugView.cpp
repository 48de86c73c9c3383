#include "overlay/FieldOutlineDebugView.h"

namespace quillora {

PanelDrawing FieldOutlineDebugView::drawing(platform::TextMeasurer&, const PanelAppearance&) const
{
    PanelDrawing drawing{.size = size};
    drawing.items.push_back(PanelDrawing::Shape{
        .rect = {padding, padding, size.width - 2 * padding, size.height - 2 * padding},
        .cornerRadius = cornerRadius,
        .stroke = withOpacity(systemColors::cyan, opacity),
        .lineWidth = lineWidth,
    });
    return drawing;
}

}  // namespace quillora
